// The designer's and the entry panel's stores over the archive catalogue.
#pragma once

#include "docketeer/indexing/fields/field_designer.h"
#include "docketeer/indexing/fields/field_input.h"
#include "docketeer/store/archive/catalog.h"

namespace docketeer::fields {

// Serves both the field designer and index entry from one catalogue, so one object can be passed
// as either interface. Calls are forwarded with results unchanged; FileExists alone runs a query
// of its own, over the same catalogue's connection.
class CatalogStore : public FieldStore, public IndexStore {
public:
    explicit CatalogStore(archive::Catalog& catalog) : catalog_(catalog) {}
    void LoadFieldDefs(int32_t typeId, archive::FieldList& list) override {
        catalog_.LoadFieldDefs(typeId, list, true);
    }
    // False travels back to FieldDesignerModel::Save, which then keeps its edits pending.
    bool ApplyFieldDefs(int32_t typeId, const archive::FieldList& list) override {
        return catalog_.ApplyFieldDefs(typeId, list);
    }
    void ReadIndexValues(const archive::FieldList& fields, std::vector<std::string>& values, int32_t typeId,
                         int32_t folderId, int32_t fileId) override {
        catalog_.ReadIndexValues(fields, values, typeId, folderId, fileId);
    }
    bool WriteIndexValues(const archive::FieldList& fields, const std::vector<std::string>& values, int32_t typeId,
                          int32_t folderId, int32_t fileId) override {
        return catalog_.WriteIndexValues(fields, values, typeId, folderId, fileId);
    }
    bool FileExists(int32_t typeId, int32_t folderId, int32_t fileId) override;

private:
    // Borrowed, not owned: the catalogue must outlive this store, since each method reaches
    // through the reference.
    archive::Catalog& catalog_;
};

}  // namespace docketeer::fields

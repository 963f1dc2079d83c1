/*
 * Looks for a file's IMAGEID in its folder's table; a query that throws gives the same false as a
 * file that is not there.
 */
#include "docketeer/indexing/fields/catalog_stores.h"

namespace docketeer::fields {

bool CatalogStore::FileExists(int32_t typeId, int32_t folderId, int32_t fileId) {
    try {
        database::Query q(catalog_.Connection());
        q.Open("Select IMAGEID From " + archive::Catalog::FolderTable(typeId, folderId) + " Where IMAGEID=?1",
               {int64_t(fileId)});
        return !q.Eof();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace docketeer::fields

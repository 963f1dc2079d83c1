// What the archive model needs of the page (thumbnail) list. The page-list
// model implements it; the archive model empties it or drops a file's
// items when their pages disappear.
#pragma once

#include <string>

namespace docketeer::archive {

class PageListView {
public:
    virtual ~PageListView() = default;
    /// Removes every item and the thumbnail images.
    virtual void Clear() = 0;
    virtual int Count() const = 0;
    /// Sub-item 0 of an item: the name of the file the page belongs to.
    virtual std::string ItemFileName(int index) const = 0;
    virtual void RemoveItem(int index) = 0;
    /// Lays the icons out again from item `first` on.
    virtual void ArrangeThumbnails(int first) = 0;
};

}  // namespace docketeer::archive

#pragma once
// Open things the page holds by number between calls: file handles and line
// readers of the file bridge. "resources|close" ends any of them; they also
// end with the run.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "ext/registry.h"

namespace kestrova::ext {

class Resource {
public:
    virtual ~Resource() = default;
};

class ResourceTable {
public:
    std::uint32_t add(std::shared_ptr<Resource> resource);
    // Nothing when the id is unknown or the resource is of another kind.
    template <typename T>
    std::shared_ptr<T> get(std::uint32_t id) const {
        std::lock_guard lock(mutex_);
        auto it = items_.find(id);
        return it == items_.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
    }
    bool close(std::uint32_t id);

private:
    mutable std::mutex mutex_;
    std::uint32_t next_ = 1;
    std::map<std::uint32_t, std::shared_ptr<Resource>> items_;
};

std::string unknown_resource(std::uint64_t id);

void register_resources(shell::CommandTable& table, HostServices& services,
                        const std::shared_ptr<ResourceTable>& resources);

}  // namespace kestrova::ext

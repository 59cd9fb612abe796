// A hash map that tells its owner about every value leaving it, so that owners of counted or
// heap objects can free them.
#pragma once

#include <memory>
#include <utility>

#include "SHashMap.h"

namespace LOOM {

template <class V, class K, class KTraits = SHashTraits<K>>
class SCmnMap {
public:
    using RemovalCallback = void (*)(V* value);
    using Map = SHashMap<K, V, KTraits>;

    explicit SCmnMap(RemovalCallback onRemoved = nullptr) : onRemoved_(onRemoved), map_(std::make_unique<Map>()) {}
    virtual ~SCmnMap() {
        RemoveAll();
    }

    SCmnMap(const SCmnMap&) = delete;
    SCmnMap& operator=(const SCmnMap&) = delete;

    // Lookups go to the map directly.
    Map* GetMap() const { return map_.get(); }

    // FALSE, map unchanged, when the key is present or the value cannot be stored.
    BOOL AddKeyObject(const K& key, V value) {
        if (map_->Lookup(key)) return FALSE;
        try {
            map_->ValueAt(key) = std::move(value);
        } catch (const std::bad_alloc&) {
            return FALSE;
        }
        return TRUE;
    }

    BOOL RemoveKeyObject(const K& key) {
        typename Map::Node* node = map_->Lookup(key);
        if (!node) return FALSE;
        if (onRemoved_) onRemoved_(&node->value_);
        return map_->RemoveKey(key);
    }

    void RemoveAll() {
        if (onRemoved_) {
            for (typename Map::Node* node = map_->FirstNode(); node; node = map_->NextNode(node)) {
                onRemoved_(&node->value_);
            }
        }
        map_->RemoveAll();
    }

private:
    RemovalCallback onRemoved_;
    std::unique_ptr<Map> map_;
};

}  // namespace LOOM

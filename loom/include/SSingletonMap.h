// An inner singleton of the application that is a keyed table: its class is reachable as the
// singleton of its index, and it is the map of its records.
#pragma once

#include "SCmnMap.h"
#include "SSingleton2.h"

namespace LOOM {

template <class T, int Index, class V, class K, class KTraits = SHashTraits<K>>
class SSingletonMap : public SSingleton2<T, Index>, public SCmnMap<V, K, KTraits> {
public:
    explicit SSingletonMap(typename SCmnMap<V, K, KTraits>::RemovalCallback onRemoved = nullptr)
        : SCmnMap<V, K, KTraits>(onRemoved) {}
};

}  // namespace LOOM

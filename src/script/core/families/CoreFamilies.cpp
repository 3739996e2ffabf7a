/*
 * Builds the engine's own command families by calling each family's factory once and collecting
 * them, in a fixed order, into one vector that owns them.
 */
#include "script/core/families/CoreFamilies.h"

namespace lumi {

std::vector<std::unique_ptr<KtdFamily>> coreFamilies() {
    std::vector<std::unique_ptr<KtdFamily>> all;
    // The push order is the order the caller receives.
    all.push_back(makeMessageFamily());
    all.push_back(makeTextFamily());
    all.push_back(makeNumberFamily());
    all.push_back(makeDateFamily());
    all.push_back(makeVariableFamily());
    all.push_back(makeStoreFamily());
    all.push_back(makeSystemFamily());
    all.push_back(makeFileFamily());
    all.push_back(makeScreenFamily());
    all.push_back(makeLibraryFamily());
    return all;
}

} // namespace lumi

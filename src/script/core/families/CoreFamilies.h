#pragma once
// The command families the engine installs itself. Each lives in its own
// file and registers its rows through KtdRegistry; the interpreter's own
// rows (flow, declarations, the error mode) are in KtdFlow.cpp.

#include "script/core/KtdRegistry.h"

#include <memory>
#include <vector>

namespace lumi {

std::unique_ptr<KtdFamily> makeMessageFamily();  // boxes and questions
std::unique_ptr<KtdFamily> makeTextFamily();     // strings (functions 3–49)
std::unique_ptr<KtdFamily> makeNumberFamily();   // numbers (functions 300–322)
std::unique_ptr<KtdFamily> makeDateFamily();     // date and time (functions 100–115)
std::unique_ptr<KtdFamily> makeVariableFamily(); // variables, arrays, dictionaries, patterns
std::unique_ptr<KtdFamily> makeStoreFamily();    // 設定: registry, settings files, app settings
std::unique_ptr<KtdFamily> makeSystemFamily();   // programs, DLL calls, the environment
std::unique_ptr<KtdFamily> makeFileFamily();     // files, folders, file operations, paths
std::unique_ptr<KtdFamily> makeScreenFamily();   // screen and system questions; the library ports
std::unique_ptr<KtdFamily> makeLibraryFamily();  // documents, session, archives, transfers

// All of the above, in the order the engine installs them.
std::vector<std::unique_ptr<KtdFamily>> coreFamilies();

} // namespace lumi

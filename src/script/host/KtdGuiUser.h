#pragma once
// The user port of the kotodama program on the desktop: message and input
// boxes as Qt dialogs over the script's windows.

#include "common/Ports.h"

namespace lumi {

class KtdGuiUser final : public UserPort {
public:
    BoxResult messageBox(const MessageBoxRequest& box) override;
    std::optional<QString> inputBox(const QString& prompt, const QString& title,
                                    const QString& defaultText) override;
    void beep() override;
    void setClipboardText(const QString& text) override;
};

} // namespace lumi

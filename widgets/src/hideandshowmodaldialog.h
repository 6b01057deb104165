#pragma once

#include <QDialog>

namespace zx {

// A frameless modal dialog that, when shown, hides the nearest dialog of its kind among its
// ancestors and marks it, so that the ancestor's caller can run exec() again once this closes.
class HideAndShowModalDialog : public QDialog {
public:
    explicit HideAndShowModalDialog(QWidget* parent = nullptr);

    // Set while a child dialog has hidden this one.
    bool hiddenForChild() const { return mHiddenForChild; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool mHiddenForChild = false;
};

} // namespace zx

#pragma once

// Scope guard around every modal dialog: the first open dialog of the thread dims the main
// window's central widget, the last one to close undims it.
class ModalDimmer {
public:
    ModalDimmer();
    ~ModalDimmer();
    ModalDimmer(const ModalDimmer&) = delete;
    ModalDimmer& operator=(const ModalDimmer&) = delete;

    // Open modal dialogs of this thread.
    static long long openCount();
};

#pragma once

// The one way a lower folder reaches something it must not do itself: a question, a file or folder
// chooser, a side trip to another subsystem's window. The interface lives beside its caller; app/
// installs the real answer at start and tests install a scripted one. Nothing installed means the
// caller goes without (it says so where that matters).
template <class Interface>
class Seam {
public:
    static Interface* get() { return sCurrent; }
    static void install(Interface* provider) { sCurrent = provider; }

private:
    static inline Interface* sCurrent = nullptr;
};

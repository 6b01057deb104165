#pragma once

#include <QObject>

#include <vector>

// The combined state of a form: one flag per condition (usually one per validated field) and
// child states for sections that take part only while they are enabled. accepted(bool) tells
// the dialog whether the whole form is complete.
class MultiState : public QObject {
    Q_OBJECT

public:
    explicit MultiState(int conditionCount, QObject* parent = nullptr);

    void setState(int index, bool value);
    // A child is not owned and takes no part until setChildEnabled().
    void addChild(MultiState* child);
    void setChildEnabled(int index, bool enabled);
    bool isAccepted() const;

signals:
    void accepted(bool accepted);

private:
    void onChildAccepted(bool value);
    void report(bool value);

    std::vector<bool> mStates;
    std::vector<MultiState*> mChildren;
    bool mEnabled = false;
};

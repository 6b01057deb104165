#pragma once

#include <QString>
#include <QStringList>

// The console's typed commands, newest first, at most kCapacity of them, with the position of
// the entry the prompt shows.
class ConsoleHistory {
public:
    static constexpr int kCapacity = 2048;

    // Puts the command in front (dropping the oldest when full) and returns to it.
    void add(const QString& command);
    // Up walks towards older entries, but only once the prompt holds text; down towards newer.
    void move(bool up, bool promptHasText);

    bool isEmpty() const { return mEntries.isEmpty(); }
    int size() const { return static_cast<int>(mEntries.size()); }
    int position() const { return mPosition; }
    QString current() const { return mEntries.value(mPosition); }

private:
    QStringList mEntries;
    int mPosition = 0;
};

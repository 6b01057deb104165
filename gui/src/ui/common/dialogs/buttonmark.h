#pragma once

class QAbstractButton;

// Qt's standard Yes and No icons are a green and a red dot whatever the question asks, so a
// "Delete" button would wear green. Dialog buttons carry no icon of the style; where a question
// is destructive, the dots say which answer destroys (red) and which keeps (green).
namespace buttonmark {

enum class Meaning { None, Destructive, Safe };

void mark(QAbstractButton* button, Meaning meaning);

// The meaning a button wears now (None for a button without a mark).
Meaning markOf(const QAbstractButton* button);

} // namespace buttonmark

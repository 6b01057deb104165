#pragma once

class QModelIndex;
class QPainter;
class QRect;

// The slim progress bar of a list's progress cell; the fraction is clamped to 0..1.
void paintProgressGroove(QPainter* painter, const QRect& cell, const QModelIndex& index);

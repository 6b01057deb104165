#pragma once

#include <QProxyStyle>

namespace zx {

// The application style: "fusion" with the theme palette, a few changed hints and the themed
// line-edit clear button. The application's style carries the base sheet expanded for the current
// variant, which the application sets (expanding it is a good part of the start).
class AppStyle : public QProxyStyle {
    Q_OBJECT
public:
    AppStyle();
    ~AppStyle() override = default;

    QPalette standardPalette() const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr, QStyleHintReturn* returnData = nullptr) const override;
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

    const QString& expandedBaseSheet() const { return mExpandedBaseSheet; }
    void setExpandedBaseSheet(const QString& sheet) { mExpandedBaseSheet = sheet; }

private:
    QString mExpandedBaseSheet;
};

} // namespace zx

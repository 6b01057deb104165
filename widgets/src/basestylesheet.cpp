#include "widgets/src/apptheme.h"

// Styles every standard widget of the application. Expanded once per variant and placed in
// front of each top-level window's own sheet; palette() colours change with the palette.
const QString AppTheme::baseStyleSheet = QStringLiteral(R"QSS(
* { font-family: Roboto; $FONT_WEIGHT_NORMAL; $FONT_SIZE_12; }

QAbstractScrollArea::corner { background-color: palette(window); border: none; }

QCalendarWidget { min-width: 350px; }
QCalendarWidget QWidget#qt_calendar_navigationbar { background-color: $UI_7; padding: 4px; }
QCalendarWidget QToolButton { color: $UI_2; background-color: transparent; border: none; padding: 4px 8px; $FONT_SIZE_14; }
QCalendarWidget QToolButton:hover { color: $INTERACTION; }
QCalendarWidget QToolButton#qt_calendar_prevmonth { qproperty-icon: url(":zx/svg/previous"); }
QCalendarWidget QToolButton#qt_calendar_nextmonth { qproperty-icon: url(":zx/svg/next"); }
QCalendarWidget QAbstractItemView:enabled { selection-background-color: $ACCENT_1; selection-color: $ON_ACCENT; }
QCalendarWidget QAbstractItemView:disabled { color: $UI_5; }
QCalendarWidget QSpinBox { $FONT_SIZE_14; }

QCheckBox { spacing: 8px; color: palette(text); }
QCheckBox:disabled { color: $UI_5; }
QCheckBox::indicator { width: 36px; height: 20px; }
QCheckBox::indicator:unchecked { image: url(":zx/svg/switch-off"); }
QCheckBox::indicator:unchecked:hover { image: url(":zx/svg/switch-off-hover"); }
QCheckBox::indicator:unchecked:disabled { image: url(":zx/svg/switch-off-disabled"); }
QCheckBox::indicator:checked { image: url(":zx/svg/switch-on"); }
QCheckBox::indicator:checked:hover { image: url(":zx/svg/switch-on-hover"); }
QCheckBox::indicator:checked:disabled { image: url(":zx/svg/switch-on-disabled"); }
QCheckBox::indicator:indeterminate { image: url(":/zx/svg/checkbox-checkmark"); }

QComboBox { background-color: palette(base); color: palette(text); border: 1px solid palette(dark); border-radius: 2px; padding: 6px 28px 6px 10px; min-height: 20px; }
QComboBox:hover { border: 1px solid $INTERACTION; }
QComboBox:disabled { color: $UI_5; border: 1px solid palette(dark); }
QComboBox:on { border: 1px solid $INTERACTION; }
QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 24px; border: none; }
QComboBox::down-arrow { image: url(":zx/svg/combobox-expand"); width: 12px; height: 12px; }
QComboBox::down-arrow:disabled { image: none; }
QComboBox QAbstractItemView { background-color: palette(base); border: 1px solid palette(dark); outline: 0; padding: 0px; }
QComboBox QAbstractItemView::item { border-bottom: 1px solid $DIVIDER; padding: 12px 8px 12px 16px; min-height: 16px; }
QComboBox QAbstractItemView::item:selected, QComboBox QAbstractItemView::item:hover { color: $MENU_TEXT; background-color: $INTERACTION_SUBTLE; }
QComboBox[headerStyle="true"] { $FONT_SIZE_14; border: 1px solid palette(mid); }
QComboBox[compactStyle="true"] { $FONT_SIZE_12; padding: 3px 24px 3px 6px; }
QComboBox[popupStyle="true"] { $FONT_SIZE_12; border: 1px solid palette(mid); padding: 4px 8px; }
QComboBox[popupStyle="true"]:hover { border: 1px solid $INTERACTION; }
QComboBox[popupStyle="true"]::down-arrow { image: none; }
QComboBox[popupStyle="true"]::drop-down { width: 0px; }

QMenu { background-color: palette(base); color: palette(text); border: 1px solid palette(dark); padding: 0px; }
QMenu::item { border-bottom: 1px solid $DIVIDER; padding: 12px 8px 12px 16px; background-color: transparent; }
QMenu::item:selected { color: $MENU_TEXT; background-color: $INTERACTION_SUBTLE; }
QMenu::item:disabled { color: $UI_5; }
QMenu::separator { height: 1px; background-color: palette(dark); margin: 0px; }
QMenu::icon { padding-left: 8px; }
QMenu[contextStyle="true"] { $FONT_SIZE_12; }
QMenu[contextStyle="true"]::item { padding: 8px 16px; }

QDockWidget { color: palette(text); titlebar-close-icon: url(":zx/svg/close"); }
QDockWidget::title { background-color: $UI_7; padding: 6px; }

QFrame[frameShape="4"] { border: none; background-color: palette(dark); max-height: 1px; }
QFrame[frameShape="5"] { border: none; background-color: palette(dark); max-width: 1px; }
QFrame[darkVLine="true"] { border: none; background-color: palette(dark); max-width: 1px; min-width: 1px; }
QFrame[shadowVLine="true"] { border: none; background-color: palette(shadow); max-width: 1px; min-width: 1px; }
QFrame[bannerStyle="true"] { background-color: transparent; border: none; }

QDoubleSpinBox, QSpinBox, QDateEdit, QDateTimeEdit { background-color: palette(base); color: palette(text); border: 1px solid palette(dark); border-radius: 2px; padding: 5px 20px 5px 8px; }
QDoubleSpinBox:hover, QSpinBox:hover, QDateEdit:hover, QDateTimeEdit:hover { border: 1px solid $INTERACTION; }
QDoubleSpinBox:focus, QSpinBox:focus, QDateEdit:focus, QDateTimeEdit:focus { border: 1px solid $INPUT_FOCUS; }
QDoubleSpinBox:disabled, QSpinBox:disabled, QDateEdit:disabled, QDateTimeEdit:disabled { color: $UI_5; border: 1px solid palette(dark); }
QDoubleSpinBox::up-button, QSpinBox::up-button, QDateEdit::up-button, QDateTimeEdit::up-button { subcontrol-origin: border; subcontrol-position: top right; width: 18px; border: none; background: transparent; }
QDoubleSpinBox::down-button, QSpinBox::down-button, QDateEdit::down-button, QDateTimeEdit::down-button { subcontrol-origin: border; subcontrol-position: bottom right; width: 18px; border: none; background: transparent; }
QDoubleSpinBox::up-arrow, QSpinBox::up-arrow, QDateEdit::up-arrow, QDateTimeEdit::up-arrow { image: url(":/zx/svg/up"); width: 10px; height: 10px; }
QDoubleSpinBox::up-arrow:hover, QSpinBox::up-arrow:hover, QDateEdit::up-arrow:hover, QDateTimeEdit::up-arrow:hover { image: url(":/zx/svg/up-hover"); }
QDoubleSpinBox::up-arrow:pressed, QSpinBox::up-arrow:pressed, QDateEdit::up-arrow:pressed, QDateTimeEdit::up-arrow:pressed { image: url(":/zx/svg/up-pressed"); }
QDoubleSpinBox::down-arrow, QSpinBox::down-arrow, QDateEdit::down-arrow, QDateTimeEdit::down-arrow { image: url(":/zx/svg/down"); width: 10px; height: 10px; }
QDoubleSpinBox::down-arrow:hover, QSpinBox::down-arrow:hover, QDateEdit::down-arrow:hover, QDateTimeEdit::down-arrow:hover { image: url(":/zx/svg/down-hover"); }
QDoubleSpinBox::down-arrow:pressed, QSpinBox::down-arrow:pressed, QDateEdit::down-arrow:pressed, QDateTimeEdit::down-arrow:pressed { image: url(":/zx/svg/down-pressed"); }
QDoubleSpinBox[compactStyle="true"], QSpinBox[compactStyle="true"] { $FONT_SIZE_12; padding: 3px 18px 3px 3px; }
QDateEdit::drop-down, QDateTimeEdit::drop-down { image: url(":zx/svg/calendar"); width: 16px; height: 16px; subcontrol-position: center right; right: 4px; }
QDateEdit::drop-down:disabled, QDateTimeEdit::drop-down:disabled { image: url(":zx/svg/calendar-disabled"); }

QGroupBox { border: 1px solid $BORDER; border-radius: 4px; margin-top: 20px; padding: 12px 8px 8px 8px; $FONT_WEIGHT_HEADER; }
QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 8px; padding: 0px 4px; color: $HEADER_TEXT; }
QGroupBox::indicator { width: 36px; height: 20px; }
QGroupBox::indicator:unchecked { image: url(":zx/svg/switch-off"); }
QGroupBox::indicator:checked { image: url(":zx/svg/switch-on"); }

QLabel { background-color: transparent; color: palette(window-text); }
QLabel:disabled { color: $UI_5; }
QLabel[headerStyle="true"] { $FONT_SIZE_16; $FONT_WEIGHT_HEADER; color: $UI_1; }
QLabel[compactStyle="true"] { $FONT_SIZE_12; padding: 3px; color: $HEADER_TEXT; }
QLabel[countStyle="true"] { $FONT_SIZE_11; }
QLabel[largeStyle="true"] { $FONT_SIZE_24; }
QLabel[bannerStyle="true"] { $FONT_SIZE_16; background-color: transparent; }
QLabel[compactBannerStyle="true"] { $FONT_SIZE_14; background-color: transparent; }

QLineEdit { background-color: transparent; color: palette(text); border: none; border-bottom: 2px solid $INPUT_UNDERLINE; padding: 6px 2px; selection-background-color: $HIGHLIGHT; selection-color: $HIGHLIGHT_TEXT; }
QLineEdit:focus { border-bottom: 2px solid $INPUT_FOCUS; }
QLineEdit:disabled { color: $UI_5; border-bottom: 2px solid palette(dark); }
QLineEdit[readOnly="true"] { border-bottom: 2px solid palette(dark); }
QLineEdit[headerStyle="true"] { $FONT_SIZE_12; background-color: $FIELD; border: 1px solid palette(dark); padding: 6px; }
QLineEdit[compactStyle="true"] { $FONT_SIZE_12; padding: 3px; border: 1px solid palette(dark); }
QLineEdit[compactStyle="true"][borderless="true"] { border: none; }
QLineEdit[inlineStyle="true"] { $FONT_SIZE_12; border: 1px solid palette(dark); padding: 3px 6px; background-color: $FIELD; }
QLineEdit[popupStyle="true"] { $FONT_SIZE_12; border: 1px solid palette(mid); padding: 4px 8px; background-color: $FIELD; }
QLineEdit[popupStyle="true"]:hover { border: 1px solid $INTERACTION; }

QMainWindow { background-color: palette(window); }
QMainWindow::separator { width: 7px; height: 7px; background-color: palette(window); }
QMainWindow::separator:hover { background-color: palette(mid); }

QMessageBox { background-color: palette(window); messagebox-information-icon: url(":zx/svg/happy"); }
QMessageBox QLabel { color: palette(text); }

QPlainTextEdit { background-color: palette(base); color: palette(text); border: 1px solid palette(dark); selection-background-color: $HIGHLIGHT; selection-color: $HIGHLIGHT_TEXT; }

QProgressBar { background-color: $SUNKEN; border: none; border-radius: 3px; min-height: 6px; max-height: 6px; text-align: center; color: transparent; }
QProgressBar::chunk { background-color: $TRANSFER_ACTIVE; border-radius: 3px; }
QProgressBar::chunk:disabled { background-color: $UI_6; }

QPushButton { background-color: palette(button); color: palette(button-text); border: 1px solid palette(dark); border-radius: 2px; padding: 8px 20px; min-width: 60px; }
QPushButton:hover { color: $INTERACTION; border: 1px solid $INTERACTION; }
QPushButton:pressed, QPushButton:checked { color: $ACCENT_2; border: 1px solid $ACCENT_2; background-color: $BUTTON_PRESSED_BG; }
QPushButton:disabled { color: $UI_5; border: 1px solid palette(dark); }
QPushButton:default { border: 1px solid palette(mid); }
QPushButton[primaryStyle="true"] { background-color: $PRIMARY_BUTTON_BG; color: $PRIMARY_BUTTON_FG; border: 1px solid $PRIMARY_BUTTON_BORDER; }
QPushButton[primaryStyle="true"]:hover, QPushButton[primaryStyle="true"]:checked { background-color: $PRIMARY_BUTTON_HOVER_BG; color: $PRIMARY_BUTTON_FG; border: 1px solid $PRIMARY_BUTTON_HOVER_BG; }
QPushButton[primaryStyle="true"]:pressed { background-color: $INTERACTION; color: $PRIMARY_BUTTON_FG; border: 1px solid $INTERACTION; }
QPushButton[primaryStyle="true"]:disabled { background-color: palette(button); color: $UI_5; border: 1px solid palette(dark); }

QWidget#buttonsGroup { background-color: $DIALOG_FOOTER; border-top: 1px solid $DIALOG_FOOTER_RULE; }
QWidget#buttonsGroup QPushButton { background-color: $DIALOG_FOOTER_BUTTON_BG; }
QWidget#buttonsGroup QPushButton:pressed, QWidget#buttonsGroup QPushButton:checked { color: $ACCENT_2; border: 1px solid $ACCENT_2; background-color: $BUTTON_PRESSED_BG; }
QWidget#buttonsGroup QPushButton[primaryStyle="true"] { background-color: $PRIMARY_BUTTON_BG; color: $PRIMARY_BUTTON_FG; border: 1px solid $PRIMARY_BUTTON_BORDER; }
QWidget#buttonsGroup QPushButton[primaryStyle="true"]:hover { background-color: $PRIMARY_BUTTON_HOVER_BG; border: 1px solid $PRIMARY_BUTTON_HOVER_BG; }
QWidget#buttonsGroup QPushButton[primaryStyle="true"]:pressed { background-color: $INTERACTION; border: 1px solid $INTERACTION; }
QWidget#buttonsGroup QPushButton:disabled { background-color: palette(button); color: $UI_5; border: 1px solid palette(dark); }

QRadioButton { spacing: 8px; color: palette(text); }
QRadioButton:disabled { color: $UI_5; }
QRadioButton::indicator { width: 18px; height: 18px; }
QRadioButton::indicator:unchecked { image: url(":zx/svg/radiobutton-unchecked"); }
QRadioButton::indicator:unchecked:hover { image: url(":zx/svg/radiobutton-unchecked-hover"); }
QRadioButton::indicator:checked { image: url(":zx/svg/radiobutton-checked"); }
QRadioButton::indicator:checked:hover { image: url(":zx/svg/radiobutton-checked-hover"); }

QScrollBar:vertical { background: transparent; width: 10px; margin: 0px; border: none; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 0px; border: none; }
QScrollBar::handle:vertical { background-color: $ACCENT_5; min-height: 24px; margin: 0px 3px; border-radius: 2px; }
QScrollBar::handle:horizontal { background-color: $ACCENT_5; min-width: 24px; margin: 3px 0px; border-radius: 2px; }
QScrollBar::handle:hover { background-color: $SCROLL_HOVER; }
QScrollBar::handle:pressed { background-color: $UI_4; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }

QSlider::groove:horizontal { height: 4px; background-color: $SUNKEN; border-radius: 2px; }
QSlider::sub-page:horizontal { background-color: $ACCENT_1; border-radius: 2px; }
QSlider::handle:horizontal { width: 14px; margin: -5px 0px; border-radius: 7px; background-color: $UI_2; }
QSlider::handle:horizontal:hover { background-color: $INTERACTION; }
QSlider::handle:disabled { background-color: $UI_3; }
QSlider::groove:vertical { width: 4px; background-color: $SUNKEN; border-radius: 2px; }
QSlider::handle:vertical { height: 14px; margin: 0px -5px; border-radius: 7px; background-color: $UI_2; }

QSplitter::handle { background-color: palette(window); }
QSplitter::handle:horizontal { width: 4px; }
QSplitter::handle:vertical { height: 4px; }
QSplitter::handle:hover { background-color: palette(mid); }

QTableView { background-color: palette(base); alternate-background-color: palette(base); gridline-color: $DIVIDER; border: none; }
QTableView QTableCornerButton::section { background-color: $RAISED_PANEL; border: none; }

QTabWidget::pane { border: none; border-top: 1px solid palette(dark); }
QTabWidget::tab-bar { left: 0px; }
QTabBar { background: transparent; }
QTabBar::tab { background: transparent; color: $HEADER_TEXT; padding: 8px 16px; border: none; border-bottom: 2px solid transparent; }
QTabBar::tab:hover { color: $INTERACTION; }
QTabBar::tab:selected { color: $UI_1; border-bottom: 2px solid $ACCENT_1; }
QTabBar::tab:disabled { color: $UI_5; }
QTabBar::close-button { image: url(":zx/svg/close"); }

QTextEdit { background-color: palette(base); color: palette(text); border: 1px solid palette(dark); selection-background-color: $HIGHLIGHT; selection-color: $HIGHLIGHT_TEXT; }
QTextEdit[logStyle="true"] { border: none; border-top: 1px solid palette(dark); border-bottom: 1px solid palette(dark); padding: 8px; }
QTextEdit[messageStyle="true"] { background-color: $UI_7; border: 1px solid palette(dark); }

QToolButton { background-color: transparent; color: palette(button-text); border: 1px solid transparent; border-radius: 2px; padding: 4px; }
QToolButton:hover { color: $INTERACTION; }
QToolButton:pressed { color: $ACCENT_2; }
QToolButton:disabled { color: $UI_5; }
QToolButton::menu-indicator { image: none; }
QToolButton[iconStyle="true"] { background-color: transparent; color: $CHROME_TEXT; border: none; }
QToolButton[iconStyle="true"]:hover { color: $INTERACTION; }
QToolButton[iconStyle="true"]:checked { color: $CHECKED_TEXT; background-color: $CHECKED; }
QToolButton[subIconStyle="true"] { background-color: transparent; border: none; $FONT_SIZE_12; }
QToolButton[subIconStyle="true"]:hover, QToolButton[subIconStyle="true"]:pressed, QToolButton[subIconStyle="true"]:checked { color: $ACCENT_1; }
#headerFrame QToolButton:disabled { color: $UI_5; background-color: $UI_6; }
QToolButton[welcomeButton="true"] { border: 1px solid palette(dark); border-radius: 4px; padding: 16px; $FONT_SIZE_14; }
QToolButton[welcomeButton="true"]:hover { color: $INTERACTION; border: 1px solid $INTERACTION; }
QToolButton[welcomeButton="true"]:pressed { color: $ACCENT_2; border: 1px solid $ACCENT_2; background-color: $BUTTON_PRESSED_BG; }
QToolButton[popupStyle="true"] { $FONT_SIZE_12; border: 1px solid palette(mid); padding: 4px 8px; }
QToolButton[popupStyle="true"]:hover { border: 1px solid $INTERACTION; }

QToolTip { $FONT_SIZE_12; background-color: $TOOLTIP_BASE; color: $TOOLTIP_TEXT; border: 1px solid palette(midlight); padding: 6px; }

QTreeView { background-color: palette(base); alternate-background-color: palette(base); border: none; show-decoration-selected: 1; }
QTreeView::branch { background: transparent; }
QTreeView::branch:has-children:!has-siblings:closed, QTreeView::branch:closed:has-children:has-siblings { image: url(":zx/svg/item-expand"); }
QTreeView::branch:open:has-children:!has-siblings, QTreeView::branch:open:has-children:has-siblings { image: url(":zx/svg/item-contract"); }
FileBrowserTreeView::branch:selected:has-children:closed { image: url(":zx/svg/item-expand-selected"); }
FileBrowserTreeView::branch:selected:has-children:open { image: url(":zx/svg/item-contract-selected"); }

QAbstractItemView { background-color: palette(base); color: palette(text); border: none; outline: 0; selection-background-color: $SELECTED; selection-color: $HIGHLIGHT_TEXT; }
QAbstractItemView::item { border-bottom: 1px solid $DIVIDER; padding: 7px; }
QAbstractItemView::item:selected { background-color: $SELECTED; color: $HIGHLIGHT_TEXT; }
QAbstractItemView::item:hover:!selected { background-color: $ROW_HOVER; }
QAbstractItemView::item:disabled { color: $UI_5; }
QAbstractItemView::indicator { width: 14px; height: 14px; border: 1px solid palette(mid); border-radius: 2px; background-color: palette(base); }
QAbstractItemView::indicator:checked { image: url(":/zx/svg/checkbox-checkmark"); background-color: $ACCENT_1; border: 1px solid $ACCENT_1; }
QAbstractItemView::indicator:indeterminate { background-color: $ACCENT_5; border: 1px solid $ACCENT_1; }
QAbstractItemView[compactStyle="true"]::item { padding: 3px; $FONT_SIZE_12; }
QAbstractItemView[dropTarget="true"] { border: $DROP_TARGET_BORDER; border-radius: 4px; }
QAbstractItemView[dropTarget="true"]::item:selected { background-color: $DROP_TARGET_SELECTED; }
QAbstractItemView[dropTarget="true"] QHeaderView::section { background-color: $UI_7; }

QHeaderView { background-color: $RAISED_PANEL; border: none; }
QHeaderView::section { background-color: $RAISED_PANEL; color: $HEADER_TEXT; border: none; border-bottom: 2px solid $HEADER_RULE; padding: 6px 7px; $FONT_WEIGHT_HEADER; }
QHeaderView::section:hover { color: $INTERACTION; }
QHeaderView::down-arrow { image: url(":zx/png/sort-descending.png"); }
QHeaderView::up-arrow { image: url(":zx/png/sort-ascending.png"); }

QWidget[comboStyle="true"] { padding: 6px 10px; }
QWidget[dropTarget="true"] { background-color: $DROP_TARGET_FILL; }
QWidget[scrollablePropertyWidgetStyle="true"] { border: 1px solid palette(mid); }

QDialog { background-color: palette(window); }
QStatusBar { background-color: palette(window); color: $HEADER_TEXT; }
QStatusBar::item { border: none; }
QSizeGrip { image: none; width: 12px; height: 12px; }
QScrollArea { background-color: transparent; border: none; }
QStackedWidget { background-color: transparent; }
QListView::item { padding: 7px; }
)QSS");

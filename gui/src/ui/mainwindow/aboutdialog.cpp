/*
 * Builds the about box in code and reports whether the user asked for the licences. buildForm()
 * creates the widgets and stores them in the members; the constructor then fills in texts, icons
 * and styles and moves the section into a scrolling frame. Closing accepts the dialog, while the
 * licences link sets a flag and hides it, so whoever ran the dialog reads licensesRequested() to
 * tell the two apart. Nothing in the class clears that flag by itself; setLicensesRequested(false)
 * does so before the dialog is used again.
 */
#include "ui/mainwindow/aboutdialog.h"

#include "core/values/makerwebsite.h"
#include "ui/common/dialogs/dialoggeometry.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "widgets/src/apptheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>


namespace {

// The vertical policy is Fixed, so a label keeps its own height, at least 24, and spare height
// goes to the spacer at the end of the column.
QLabel* makeCentredLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    label->setMinimumHeight(24);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent)
{
    setModal(true);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // Lets what lies behind the window show through outside the section's rounded corners; the
    // dialog itself is styled transparent below.
    setAttribute(Qt::WA_TranslucentBackground);
    setSizeGripEnabled(false);

    // Has to come first: the widget members are null until buildForm() has set them.
    QWidget* section = buildForm();
    setObjectName(QStringLiteral("aboutDialog"));
    setStyleSheet(QStringLiteral("QDialog#aboutDialog, QDialog#aboutDialog * { background: transparent; }"));
    // Replaces the name given in buildForm(), because the style sheet below selects QWidget#about.
    section->setObjectName(QStringLiteral("about"));
    AppTheme::applyStyleSheet(section, QStringLiteral("QWidget#about { background-color: palette(base); "
                                                      "border: 1px solid palette(shadow); border-radius: 12px; "
                                                      "image: url(:/application/logo-about.svg); "
                                                      "image-position: center right; }"));
    mLogo->setIcon(AppTheme::icon(QStringLiteral(":/application/velmorant-wordmark.svg")));
    // The one argument replaces each %1, so the normal, hover and pressed images are
    // ":zx/svg/close" plus no suffix, "-hover" and "-pressed".
    AppTheme::applyStyleSheet(mCloseButton,
                              QStringLiteral("QToolButton { border: none; background: transparent; image: url(%1); } "
                                             "QToolButton:hover { image: url(%1-hover); } "
                                             "QToolButton:pressed { image: url(%1-pressed); }")
                                  .arg(QStringLiteral(":zx/svg/close")));
    mCloseButton->setAutoRaise(true);

    mVersion->setText(QStringLiteral("<big>%1 %2</b> (%3)</big>")
                          .arg(tr("Version"), versionString(), buildString(clientRevision)));
    mBuild->setText(QStringLiteral("%1").arg(buildTimestamp()));
    mWeb->setText(QStringLiteral("<a href=%1>%2</a>").arg(maker_web::supportPageUrl(), tr("Documentation and Support")));
    // The target "link" is only there to make the text clickable; the handler below ignores it.
    mLicenses->setText(QStringLiteral("<a href=link>%1</a>").arg(tr("Software Licenses")));
    mNotice->setText(tr("© Quorvel Inc. All rights reserved. Brellow"));

    auto* frame = new ScrollablePropertyWidget(QString(), this);
    // The title is empty and the banner hidden, so the close button in the section takes the
    // banner's place.
    frame->setBannerVisible(false);
    frame->mContentLayout->addWidget(section);
    frame->finishScroll();
    setLayout(frame->mMainLayout);
    restoreDialogGeometry(this, parent, QSize(346, 265), QSize());

    connect(mCloseButton, &QToolButton::clicked, this, &QDialog::accept);
    connect(mLicenses, &QLabel::linkActivated, this, [this] {
        // Set before hide(), since hiding ends a running exec() and the caller may then read the
        // flag.
        mLicensesRequested = true;
        hide();
    });
}

// Stacks the close button, logo, labels and notice in one column and returns the section without
// placing it in a layout; the constructor does that. The version and build texts set here are
// placeholders that the constructor replaces.
QWidget* AboutDialog::buildForm()
{
    setWindowTitle(QStringLiteral("Brellow"));
    auto* section = new QWidget(this);
    section->setObjectName(QStringLiteral("AboutSection"));
    auto* column = new QVBoxLayout(section);
    column->setObjectName(QStringLiteral("verticalLayout_2"));
    // With no automatic spacing, the gaps are the explicit ones: 24 below the logo, 16 after the
    // build line and 24 before the notice.
    column->setSpacing(0);
    column->setContentsMargins(0, 8, 0, 8);

    auto* closeRow = new QHBoxLayout;
    closeRow->setObjectName(QStringLiteral("closeButtonLayout"));
    closeRow->setSpacing(0);
    // The stretch pushes the button to the right edge, and the spacing after it keeps it 16 away
    // from that edge.
    closeRow->addStretch();
    mCloseButton = new QToolButton(section);
    mCloseButton->setObjectName(QStringLiteral("closeButton"));
    mCloseButton->setStyleSheet(QStringLiteral("border:none; background-color:transparent;"));
    mCloseButton->setIconSize(QSize(20, 20));
    closeRow->addWidget(mCloseButton);
    closeRow->addSpacing(16);
    column->addLayout(closeRow);

    auto* logoWidget = new QWidget(section);
    logoWidget->setObjectName(QStringLiteral("logoWidget"));
    auto* logoRow = new QHBoxLayout(logoWidget);
    logoRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    logoRow->setSpacing(0);
    logoRow->setContentsMargins(0, 0, 0, 24);
    logoRow->addStretch();
    mLogo = new QToolButton(logoWidget);
    mLogo->setObjectName(QStringLiteral("logo"));
    mLogo->setStyleSheet(QStringLiteral("border: none; background-color: transparent;"));
    mLogo->setIconSize(QSize(134, 24));
    logoRow->addWidget(mLogo);
    logoRow->addSpacerItem(new QSpacerItem(70, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    column->addWidget(logoWidget);

    mVersion = makeCentredLabel(section, "version");
    mVersion->setText(tr("Version (cl)"));
    column->addWidget(mVersion);
    mBuild = makeCentredLabel(section, "build");
    mBuild->setText(tr("Build"));
    column->addWidget(mBuild);
    column->addSpacing(16);

    const auto linkFlags = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse
                           | Qt::LinksAccessibleByKeyboard;
    mWeb = makeCentredLabel(section, "web");
    // Here the label opens the address itself and does not emit linkActivated.
    mWeb->setOpenExternalLinks(true);
    mWeb->setTextInteractionFlags(linkFlags);
    column->addWidget(mWeb);
    mLicenses = makeCentredLabel(section, "licenses");
    // Must stay false: linkActivated, which the constructor listens to, is emitted only when the
    // label does not open links itself.
    mLicenses->setOpenExternalLinks(false);
    mLicenses->setTextInteractionFlags(linkFlags);
    column->addWidget(mLicenses);
    column->addSpacing(24);
    mNotice = makeCentredLabel(section, "notice");
    column->addWidget(mNotice);
    // Takes the spare height, so the rows above stay together at the top.
    column->addSpacerItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    return section;
}

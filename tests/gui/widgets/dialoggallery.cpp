// Shows each small dialog over a parent window in the dark and the light theme and saves a
// screenshot of each as PNG. Run it under a display server, e.g.
//   xvfb-run -s "-screen 0 1280x800x24" build/bin/dialoggallery <output folder>
#include "ui/common/dialogs/dialogbanner.h"
#include "ui/common/dialogs/dialoggeometry.h"
#include "ui/common/dialogs/gettextdialog.h"
#include "ui/common/dialogs/messagedialog.h"
#include "ui/common/dialogs/overwritedialog.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "ui/common/validatedlineedit.h"
#include "ui/common/validators/filenamevalidator.h"
#include "ui/common/validators/hostnamevalidator.h"
#include "ui/common/validators/portvalidator.h"
#include "ui/common/validators/stringlengthvalidator.h"
#include "widgets/src/application.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Runs ten rounds of event handling with a 20 ms sleep in each, at least 200 ms in all. Showing or
// hiding a window takes several exchanges with the display server, so a single processEvents()
// could return before the window is painted.
void settle()
{
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
}

// What the X server shows inside the widget's window rectangle.
bool saveScreenshot(QWidget* window, const QString& path)
{
    const QRect area = window->frameGeometry();
    // Window id 0 stands for the whole screen, so the picture also holds whatever lies over this
    // rectangle. That is how a dialog gets into the picture of its parent.
    const QPixmap shot = window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    // A failed grab and a failed write both give false; the image format follows from the suffix
    // of the path.
    return !shot.isNull() && shot.save(path);
}

using DialogFactory = std::function<std::unique_ptr<QDialog>(QWidget* parent)>;

struct GalleryEntry {
    const char* name;
    // Called once per theme, so it has to build a new dialog each time and hand over its
    // ownership.
    DialogFactory make;
    bool withParent; // also save the parent window with the dialog centred on it
};

std::unique_ptr<QDialog> deletionQuestion(QWidget* parent)
{
    auto dialog = std::make_unique<MessageDialog>(
        QStringLiteral("Delete Items"), MessageDialog::confirmationText(3, QStringLiteral("item"), QStringLiteral("deleted"), QString()),
        parent);
    // The kind has to be set before updateStyle(), which puts the colour of the current kind into
    // the banner's style sheet.
    dialog->mFrame->mBanner->mKind = DialogBanner::Kind::Alert;
    dialog->mFrame->mBanner->updateStyle(false);
    dialog->setButtonText(QDialogButtonBox::Yes, pluralize(3, QStringLiteral("Delete Item"), QString()));
    dialog->setButtonText(QDialogButtonBox::No, pluralize(3, QStringLiteral("Keep Item"), QString()));
    return dialog;
}

std::unique_ptr<QDialog> question(QWidget* parent)
{
    return std::make_unique<MessageDialog>(
        QStringLiteral("Apply Changes"),
        QStringLiteral("<p>The properties of this Location have changed.</p><p>Apply the changes now?</p>"), parent);
}

std::unique_ptr<QDialog> fatalNotice(QWidget* parent)
{
    auto dialog = std::make_unique<MessageDialog>(
        QStringLiteral("Local Server Stopped"),
        QStringLiteral("<p>The local server has stopped unexpectedly.</p><p>The application will now close.</p>"), parent);
    dialog->mFrame->mBanner->mKind = DialogBanner::Kind::Fatal;
    dialog->mFrame->mBanner->updateStyle(false);
    dialog->setOkOnly();
    dialog->setButtonText(QDialogButtonBox::Yes, QStringLiteral("Sorry"));
    return dialog;
}

std::unique_ptr<QDialog> overwrite(QWidget* parent)
{
    return std::make_unique<OverwriteDialog>(
        QStringLiteral("File Exists"),
        QStringLiteral("<p><b>holiday-2026.mov</b> already exists in the target folder.</p><p>Overwrite it?</p>"),
        parent);
}

std::unique_ptr<QDialog> getText(QWidget* parent)
{
    auto dialog = std::make_unique<GetTextDialog>(QStringLiteral("New Folder"),
                                                  QStringLiteral("<p>Name of the new folder:</p>"), parent);
    // Looked up by object name: findChild() gives null when no line edit of that name exists, and
    // the result is used at once, so the name here must match the one in the dialog.
    dialog->findChild<QLineEdit*>(QStringLiteral("textEdit"))->setText(QStringLiteral("Rushes day 2"));
    return dialog;
}

// A pasted name the field refuses: the text stays as it was, the reason shows under it.
std::unique_ptr<QDialog> refusedName(QWidget* parent, const QString& pasted)
{
    auto dialog = std::make_unique<GetTextDialog>(QStringLiteral("New Folder"),
                                                  QStringLiteral("<p>Name of the new folder:</p>"), parent);
    dialog->setValidator(new FileNameValidator(dialog.get()));
    // insert() treats the text like typed input, which a validator can reject; setText() would put
    // it in regardless. The validator therefore has to be in place first.
    dialog->findChild<QLineEdit*>(QStringLiteral("textEdit"))->insert(pasted);
    return dialog;
}

std::unique_ptr<QDialog> nameWithSlash(QWidget* parent)
{
    return refusedName(parent, QStringLiteral("raw/footage"));
}

std::unique_ptr<QDialog> nameTooLong(QWidget* parent)
{
    // All 300 characters are the same plain letter, so length is the only thing left to refuse.
    return refusedName(parent, QString(300, QLatin1Char('n')));
}

// The notice a slow link creation shows, with its Cancel.
std::unique_ptr<QDialog> linkWait(QWidget* parent)
{
    auto dialog = std::make_unique<MessageDialog>(QStringLiteral("Please Wait"),
                                                  QStringLiteral("<p>Creating the download link on the server...</p>"),
                                                  parent);
    dialog->setOkOnly();
    dialog->setButtonText(QDialogButtonBox::Yes, QStringLiteral("Cancel"));
    return dialog;
}

// A host with a port and a port out of range: both stay as typed, marked, with the reason.
std::unique_ptr<QDialog> refusedAddress(QWidget* parent)
{
    auto dialog = std::make_unique<QDialog>(parent);
    // The flags are set while the dialog is still hidden, as changing them hides a window that is
    // already shown.
    dialog->setWindowFlags(dialog->windowFlags() | Qt::FramelessWindowHint);
    auto* frame = new ScrollablePropertyWidget(QStringLiteral("Location Editor"), dialog.get());
    auto* form = new QWidget;
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(16, 12, 16, 12);
    auto* address = new ValidatedLineEditWidget(form);
    address->setValidator(new HostNameValidator(dialog.get()));
    address->lineEdit()->insert(QStringLiteral("127.0.0.1:8886"));
    auto* port = new ValidatedLineEditWidget(form);
    port->setValidator(new PortValidator(dialog.get()));
    // One above 65535, the highest number a 16-bit port can hold.
    port->lineEdit()->insert(QStringLiteral("65536"));
    layout->addWidget(address);
    layout->addWidget(port);
    frame->mContentLayout->addWidget(form);
    // The size hint is read after both fields are in the form, since it grows with them, and the
    // size is passed on before finishScroll(), which applies it.
    frame->setScrollAreaMinimumSize(QSize(440, form->sizeHint().height() + 8));
    frame->finishScroll();
    dialog->setLayout(frame->mMainLayout);
    restoreDialogGeometry(dialog.get(), parent, QSize(-1, -1), QSize(-1, -1));
    return dialog;
}

// Validated fields in the common frame: a rejected required field, an accepted one with its
// standing hint, and a secret field with reveal and copy buttons.
std::unique_ptr<QDialog> fields(QWidget* parent)
{
    auto dialog = std::make_unique<QDialog>(parent);
    dialog->setWindowFlags(dialog->windowFlags() | Qt::FramelessWindowHint);
    auto* frame = new ScrollablePropertyWidget(QStringLiteral("Location Editor"), dialog.get());
    auto* form = new QWidget;
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(16, 12, 16, 12);

    auto* name = new ValidatedLineEditWidget(form);
    auto* nameValidator = new StringLengthValidator(dialog.get());
    // The message is set before the validator reaches the field, and the field is left empty,
    // which makes it the rejected one.
    nameValidator->mRequiredMessage = QStringLiteral("Enter a location name.");
    name->setValidator(nameValidator);
    auto* port = new ValidatedLineEditWidget(form);
    port->lineEdit()->setText(QStringLiteral("8886"));
    port->setHint(QStringLiteral("The server's API port"), 0);
    port->setValidator(new PortValidator(dialog.get()));
    auto* password = new ValidatedLineEditWidget(form);
    password->setSecret(true);
    password->lineEdit()->setText(QStringLiteral("secret"));
    for (QWidget* field : {static_cast<QWidget*>(name), static_cast<QWidget*>(port), static_cast<QWidget*>(password)})
        layout->addWidget(field);

    frame->mContentLayout->addWidget(form);
    frame->setScrollAreaMinimumSize(QSize(440, form->sizeHint().height() + 8));
    frame->finishScroll();
    dialog->setLayout(frame->mMainLayout);
    restoreDialogGeometry(dialog.get(), parent, QSize(-1, -1), QSize(-1, -1));
    return dialog;
}

} // namespace

// Goes through every entry in both themes and carries on after a failed screenshot, so one run
// yields as many pictures as it can; the exit code is 1 if any failed. With ten entries, one of
// them also taken with its parent, a full run writes 2 * (10 + 1) = 22 files.
int main(int argc, char** argv)
{
    zx::Application app(argc, argv, QStringLiteral(VELMORANT_GALLERY_RESOURCES));
    const QString outputFolder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery");
    // If the folder cannot be made, the saves below fail and are counted, so the exit code tells.
    QDir().mkpath(outputFolder);

    QWidget parent;
    parent.setWindowTitle(QStringLiteral("Velmorant"));
    auto* layout = new QVBoxLayout(&parent);
    layout->addWidget(new QLabel(QStringLiteral("Main window"), &parent), 0, Qt::AlignCenter);
    // On the 1280x800 screen of the example command this centres the window: 140 + 1000 + 140 =
    // 1280 and 80 + 640 + 80 = 800.
    parent.setGeometry(140, 80, 1000, 640);
    parent.show();

    const GalleryEntry entries[] = {
        {"message-question", question, true},
        {"message-delete", deletionQuestion, false},
        {"message-fatal-ok", fatalNotice, false},
        {"overwrite", overwrite, false},
        {"gettext", getText, false},
        {"gettext-invalid-character", nameWithSlash, false},
        {"gettext-too-long", nameTooLong, false},
        {"link-wait", linkWait, false},
        {"form-refused-address-port", refusedAddress, false},
        {"form-fields", fields, false},
    };
    int failures = 0;
    for (const auto variant : {AppTheme::Dark, AppTheme::Light}) {
        // Comes before the dialogs of this round are built: a banner writes the colour itself into
        // its style sheet, so the sheet has to be made under the theme it is shown in.
        app.applyTheme(variant);
        const char* variantName = variant == AppTheme::Dark ? "dark" : "light";
        for (const GalleryEntry& entry : entries) {
            // Destroyed at the end of each round, before the parent, so the parent never deletes
            // it a second time.
            std::unique_ptr<QDialog> dialog = entry.make(&parent);
            dialog->show();
            settle();
            const QString path = QStringLiteral("%1/%2-%3.png").arg(outputFolder, QLatin1String(entry.name),
                                                                    QLatin1String(variantName));
            if (!saveScreenshot(dialog.get(), path)) {
                std::fprintf(stderr, "could not save %s\n", qPrintable(path));
                ++failures;
            }
            const QString parentPath = QStringLiteral("%1/%2-on-parent-%3.png")
                                           .arg(outputFolder, QLatin1String(entry.name), QLatin1String(variantName));
            // The dialog must still be open here, as the picture of the parent is to show it on
            // top. For entries without the flag the && stops before any grab.
            if (entry.withParent && !saveScreenshot(&parent, parentPath))
                ++failures;
            dialog->close();
            // Lets the closed dialog vanish from the screen, so that it does not appear in the
            // next screenshot.
            settle();
        }
    }
    return failures == 0 ? 0 : 1;
}

/*
 * Runs a frameless window in which the user types API commands to one Location and reads the
 * answers. The constructor builds the form and calls setLocation(), which makes the
 * ConnectionConsole; showEvent() starts it. A typed line travels from onReturnPressed() through
 * the addRequest signal to the console, and its answer comes back to onResultAvailable(). mBusy
 * lets out one command at a time: sending sets it, and a result or the end of the connection
 * clears it.
 */
#include "ui/diagnostics/connectionconsoledialog.h"

#include "core/common/statushub.h"
#include "core/diagnostics/connectionconsole.h"
#include "core/diagnostics/consoletext.h"
#include "ui/common/dialogs/dialogbanner.h"
#include "ui/common/dialogs/dialoggeometry.h"
#include "ui/diagnostics/consolecommandlineedit.h"
#include "ui/diagnostics/consoleplaintextedit.h"
#include "widgets/src/apptheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// $FONT_SIZE_14 is not Qt style syntax, so both style texts have to go through
// AppTheme::prepareStyleSheet() before a widget gets them.
const char kInputStyle[] =
    "QLineEdit { font-family: Consolas, Courier, monospace; $FONT_SIZE_14; font-weight: normal;border: 1px solid "
    "palette(text); border-left: none; border-right: none; border-top: none; }";
const char kOutputStyle[] =
    "QPlainTextEdit { font-family: Consolas, Courier, monospace; $FONT_SIZE_14; font-weight: normal;border: 1px solid "
    "palette(dark); border-radius:10px; background-color: #282828; color: #ffcc00;margin: 0px 8px 0px 8px; }";

} // namespace

ConnectionConsoleDialog::ConnectionConsoleDialog(const Location& location, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::FramelessWindowHint)
{
    Q_ASSERT(parent);
    setSizeGripEnabled(true);
    // Creates the banner, output and input widgets that the lines below dereference.
    buildForm();
    mInput->setFocusPolicy(Qt::StrongFocus);
    mInput->setFocus();
    mInput->setStyleSheet(AppTheme::prepareStyleSheet(QString::fromLatin1(kInputStyle)));
    mOutput->setStyleSheet(AppTheme::prepareStyleSheet(QString::fromLatin1(kOutputStyle)));
    // Closing deletes the dialog, so it has to be created with new, and a plain pointer to it is
    // dead after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    restoreDialogGeometry(this, parent, QSize(), QSize());

    connect(mBanner, &DialogBanner::close, this, &QDialog::close);
    // A frameless window has no title bar to drag, so the banner reports the movement and the
    // dialog follows it.
    connect(mBanner, &DialogBanner::dragged, this, [this](QPoint delta) { move(pos() + delta); });
    connect(mInput, &QLineEdit::returnPressed, this, &ConnectionConsoleDialog::onReturnPressed);
    connect(mInput, &ConsoleCommandLineEdit::moveHistory, this, &ConnectionConsoleDialog::onMoveHistory);
    // Needs the banner from buildForm() for the title.
    setLocation(location);
    StatusHub::relay(this);
}

ConnectionConsoleDialog::~ConnectionConsoleDialog()
{
    // Releases the console while the widgets still exist. A completion arriving meanwhile finds
    // mConsole null, and onConsoleCompleted() returns early.
    mConsole.reset();
}

void ConnectionConsoleDialog::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ConnectionConsoleDialog"));
    setWindowTitle(tr("Connection Console"));
    resize(700, 540);
    setWindowModality(Qt::NonModal);

    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    mBanner = new DialogBanner(this);
    mBanner->setObjectName(QStringLiteral("dialogBanner"));
    mBanner->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    mBanner->setMinimumHeight(56);
    mBanner->setStyleSheet(QStringLiteral("background: palette(button);"));
    mBanner->setFrameShape(QFrame::StyledPanel);
    mBanner->setFrameShadow(QFrame::Raised);
    layout->addWidget(mBanner);

    mOutput = new ConsolePlainTextEdit(this);
    mOutput->setObjectName(QStringLiteral("consoleOutput"));
    mOutput->setAcceptDrops(false);
    mOutput->setFrameShape(QFrame::NoFrame);
    // The text is only appended by code, never edited, so undo steps would serve nothing.
    mOutput->setUndoRedoEnabled(false);
    mOutput->setReadOnly(true);
    // Comes after setReadOnly(), which sets interaction flags of its own and would overwrite
    // these.
    mOutput->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(mOutput);

    auto* prompt = new QHBoxLayout();
    prompt->setObjectName(QStringLiteral("promptLayout"));
    prompt->setContentsMargins(8, 8, 8, 24);
    mPromptLabel = new QLabel(QStringLiteral(">"), this);
    mPromptLabel->setObjectName(QStringLiteral("promptLabel"));
    mInput = new ConsoleCommandLineEdit(this);
    mInput->setObjectName(QStringLiteral("consoleInput"));
    prompt->addWidget(mPromptLabel);
    prompt->addWidget(mInput);
    layout->addLayout(prompt);
}

void ConnectionConsoleDialog::setLocation(const Location& location)
{
    mLocation = location;
    // Gives up the previous console before the next one is made; the signals have to be connected
    // anew because they belong to the console object, not to the dialog.
    mConsole.reset();
    mConsole = makeConnectionConsole(mLocation.address().toStdString(), mLocation.mApiControlPort,
                                     mLocation.credentials(), mLocation.hostIdentityForCheck());
    connect(this, &ConnectionConsoleDialog::addRequest, mConsole.get(), &ConnectionConsole::addRequest);
    connect(mConsole.get(), &ConnectionConsole::resultAvailable, this, &ConnectionConsoleDialog::onResultAvailable);
    connect(mConsole.get(), &AsyncAPIRequest::completed, this, &ConnectionConsoleDialog::onConsoleCompleted);

    // The banner shows rich text; names and addresses are the user's, not markup.
    QString title = tr("Connection: %1")
                        .arg(mLocation.name().isEmpty() ? tr("<i>unnamed location</i>")
                                                        : mLocation.name().toHtmlEscaped());
    if (!mLocation.address().isEmpty())
        title += QStringLiteral(" (") + mLocation.address().toHtmlEscaped() + QStringLiteral(")");
    mBanner->setTitle(title);
}

void ConnectionConsoleDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can be shown more than once, so startOnce() may be called repeatedly on the same
    // console. Without a name, an address or a port nothing is started and only the message
    // appears.
    if (!mLocation.name().isEmpty() && !mLocation.address().isEmpty() && mLocation.mApiControlPort != 0)
        mConsole->startOnce();
    else
        mOutput->appendHtml(tr("Invalid location..."));
}

void ConnectionConsoleDialog::onReturnPressed()
{
    // Enter does nothing while an answer is pending, and the typed text stays in the field.
    if (mBusy)
        return;
    const QString typed = mInput->text();
    // Only the echo is masked; it is escaped as well, because appendHtml() would take a "<" in the
    // command for markup.
    mOutput->appendHtml(QStringLiteral("<b>%1</b>").arg(ConsoleText::maskSecrets(typed).toHtmlEscaped()));
    // The history holds the text as typed, so that a recalled command can be sent again.
    mHistory.add(typed);
    emit addRequest(ConsoleText::quoteBareKeys(typed).toStdString());
    mInput->clear();
    mBusy = true;
}

void ConnectionConsoleDialog::onMoveHistory(bool up)
{
    // The second argument tells the history whether the field holds any text at this moment.
    mHistory.move(up, !mInput->text().isEmpty());
    if (!mHistory.isEmpty())
        mInput->setText(mHistory.current());
}

void ConnectionConsoleDialog::onResultAvailable(QString commandName, QString commandParams, bool result,
                                                QString message, QString response)
{
    // Appended as plain text, so markup in an answer is shown literally.
    mOutput->appendPlainText(ConsoleText::resultBlock(commandName, commandParams, result, message, response));
    mBusy = false;
}

// A console that gave up answers nothing more; say so instead of leaving the prompt waiting.
void ConnectionConsoleDialog::onConsoleCompleted(int result)
{
    // A cancelled run ends without a message; the null test protects the message() calls below.
    if (result == AsyncAPIRequest::Cancelled || !mConsole)
        return;
    const QString reason = mConsole->message().empty() ? tr("the connection failed.")
                                                       : QString::fromStdString(mConsole->message());
    mOutput->appendPlainText(tr("Not connected: %1").arg(reason));
    mBusy = false;
}

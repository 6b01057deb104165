#include "ui/locations/locationdialog.h"

#include "core/locations/identityfetcher.h"
#include "locationfixture.h"
#include "support/standinserver.h"
#include "ui/common/dialogs/messagedialog.h"
#include "ui/common/privatelineedit.h"
#include "ui/common/validatedlineedit.h"
#include "ui_locationdialog.h"
#include "support/scriptedquestions.h"
#include "support/scriptedsidetrips.h"
#include "support/waitfor.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <functional>

namespace {

QLineEdit* edit(ValidatedLineEditWidget* field)
{
    return field->lineEdit();
}

bool saveEnabled(LocationDialog& dialog)
{
    return dialog.ui->buttons->button(QDialogButtonBox::Save)->isEnabled();
}

void leave(QLineEdit* lineEdit)
{
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(lineEdit, &out);
}

// Runs body on the editor each time runEditor shows it, until body returns false.
void driveEditor(const std::function<bool(LocationDialog&)>& body)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, body] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<LocationDialog*>(widget);
            if (dialog && dialog->isVisible() && !dialog->property("driven").toBool()) {
                dialog->setProperty("driven", true);
                if (!body(*dialog))
                    timer->deleteLater();
                QTimer::singleShot(0, dialog, [dialog] { dialog->setProperty("driven", false); });
                return;
            }
        }
    });
    timer->start();
}

class Editor : public LocationModelFixture {
protected:
    void SetUp() override
    {
        LocationModelFixture::SetUp();
        makeModel().appendLocation(remote("taken", "host"));
        mQuestions.setAsk([this](MessageDialog& question) {
            questions.append(question.windowTitle());
            return answer;
        });
    }
    ScriptedQuestions mQuestions;
    QStringList questions;
    int answer = 1;
};

TEST_F(Editor, NewLocationSavesOnlyWhenEveryFieldIsValid)
{
    LocationDialog dialog(Location(), QString(), 0, nullptr);
    EXPECT_FALSE(saveEnabled(dialog));
    edit(dialog.ui->locationName)->setText("taken");
    edit(dialog.ui->locationAddress)->setText(" localhost ");
    EXPECT_FALSE(dialog.ui->validateHost->isChecked());
    edit(dialog.ui->locationAddress)->setText("localhost");
    EXPECT_FALSE(saveEnabled(dialog)); // the name is taken
    edit(dialog.ui->locationName)->setText("mine");
    EXPECT_TRUE(saveEnabled(dialog));
    edit(dialog.ui->locationPort)->setText("70000");
    EXPECT_FALSE(saveEnabled(dialog));
    edit(dialog.ui->locationPort)->setText("9000");
    EXPECT_TRUE(saveEnabled(dialog));

    // Capitals are not loopback: validation comes back and wants an identity.
    edit(dialog.ui->locationAddress)->setText("LOCALHOST");
    EXPECT_TRUE(dialog.ui->validateHost->isChecked());
    EXPECT_FALSE(saveEnabled(dialog));
    EXPECT_FALSE(dialog.ui->validateHostErrorLabel->text().isEmpty());
    dialog.ui->validateHost->click();
    EXPECT_TRUE(saveEnabled(dialog));
    EXPECT_TRUE(dialog.ui->validateHostErrorLabel->text().isEmpty());
    // Once clicked, the box is the user's.
    edit(dialog.ui->locationAddress)->setText("localhost");
    EXPECT_FALSE(dialog.ui->validateHost->isChecked());
    edit(dialog.ui->locationAddress)->setText("server");
    EXPECT_FALSE(dialog.ui->validateHost->isChecked());
}

// Typed text that is no port or no host stays as typed, Save is off and the hint says why.
TEST_F(Editor, RefusedAddressAndPortKeepTheTextAndSayWhy)
{
    LocationDialog dialog(Location(), QString(), 0, nullptr);
    edit(dialog.ui->locationName)->setText("mine");
    QTest::keyClicks(edit(dialog.ui->locationAddress), "127.0.0.1");
    const auto hintOf = [](ValidatedLineEditWidget* field) { return field->findChild<QLabel*>()->text(); };
    const struct {
        ValidatedLineEditWidget* field;
        const char* typed;
        const char* hint;
    } cases[] = {
        {dialog.ui->locationPort, "65536", "Port must be within the range 1-65535 (inclusive) "},
        {dialog.ui->locationPort, "-1", "Use only digits '0'-'9'"},
        {dialog.ui->locationAddress, "127.0.0.1:8886", "Enter the port number in the Port field, not after the address"},
        {dialog.ui->locationAddress, "b\u00fccher.example", "Host names may use only ASCII characters (letters, digits, '-' and '.')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        edit(dialog.ui->locationPort)->setText("8886");
        edit(dialog.ui->locationAddress)->setText("127.0.0.1");
        ASSERT_TRUE(saveEnabled(dialog));
        edit(c.field)->clear();
        // Typed key by key as far as the test's keyboard goes; a pasted text takes the same checks.
        const QString typed = QString::fromUtf8(c.typed);
        if (typed.toLatin1() == QByteArray(c.typed))
            QTest::keyClicks(edit(c.field), typed);
        else
            edit(c.field)->insert(typed);
        EXPECT_EQ(edit(c.field)->text(), typed);
        EXPECT_FALSE(saveEnabled(dialog));
        EXPECT_EQ(hintOf(c.field), QString::fromUtf8(c.hint));
    }
}

TEST_F(Editor, LocalAndTokenVariants)
{
    LocationDialog local(Location::makeLocal(), "Local", 1, nullptr);
    EXPECT_FALSE(local.ui->hostWidget->isVisibleTo(&local));
    EXPECT_TRUE(local.ui->autoBandwidth->isVisibleTo(&local));
    EXPECT_FALSE(local.ui->AdministrationSection->isVisibleTo(&local));
    EXPECT_FALSE(local.ui->configLink->isVisibleTo(&local));
    // The short form leaves its spare room below the fields, not in the "Server" band.
    local.resize(650, 700);
    local.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(local.ui->serverBanner->height(), 56);
    local.hide();
    // Switching automatic bandwidth on lets Save through even with a bad rate text.
    local.ui->autoBandwidth->setChecked(false);
    edit(local.ui->incomingBandwidth)->setText("fast");
    EXPECT_FALSE(saveEnabled(local));
    local.ui->autoBandwidth->setChecked(true);
    EXPECT_TRUE(saveEnabled(local));
    LocationDialog renamed(Location::makeLocal(), "Local", 1, nullptr);
    edit(renamed.ui->locationName)->setText("Renamed");
    renamed.ui->buttons->button(QDialogButtonBox::Cancel)->click();
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(renamed.result(), QDialog::Rejected);

    Location token = remote("token@host", "host");
    token.mLogin = LoginCredentials(true, "QUAPRT.VINDEL.HOSBRAKUM", "5826193074", {});
    token.mVerifyHostIdentity = false;
    Location saved;
    driveEditor([](LocationDialog& dialog) {
        EXPECT_FALSE(dialog.ui->locationUsername->isVisibleTo(&dialog));
        EXPECT_EQ(dialog.ui->locationAuthLabel->text(), QStringLiteral("Password"));
        EXPECT_FALSE(dialog.ui->locationAddress->isEnabled());
        EXPECT_FALSE(dialog.ui->locationPort->isEnabled());
        EXPECT_FALSE(dialog.ui->AdministrationSection->isVisibleTo(&dialog));
        dialog.ui->preserveMTimeFlag->setChecked(true);
        dialog.ui->buttons->button(QDialogButtonBox::Save)->click();
        return false;
    });
    token.mTransferFlags = 1 | 32;
    ASSERT_EQ(LocationDialog::runEditor(token, QString(), &saved, 0, nullptr), 1);
    EXPECT_TRUE(saved.mLogin.mTokenAuth);
    EXPECT_EQ(saved.mLogin.mUser, "QUAPRT.VINDEL.HOSBRAKUM");
    EXPECT_TRUE(saved.mLogin.mTokenSession.empty());
    EXPECT_EQ(saved.mTransferFlags, 4u);
    EXPECT_EQ(saved.mId, token.mId);
}

TEST_F(Editor, SymlinkChoiceIsRecordedOnlyWhenChanged)
{
    Location location = remote("a", "127.0.0.1");
    location.mVerifyHostIdentity = false;
    LocationDialog dialog(location, "a", 1, nullptr);
    Location unchanged = location;
    dialog.fillLocation(unchanged);
    EXPECT_FALSE(unchanged.mUseCustomSymlinkOptions);
    dialog.ui->symlinkOptions->setCurrentIndex(1);
    Location changed = location;
    dialog.fillLocation(changed);
    EXPECT_TRUE(changed.mUseCustomSymlinkOptions);
    EXPECT_EQ(changed.mSymlinkOptions, 0u);
    dialog.ui->symlinkOptions->setCurrentIndex(0);
    Location back = location;
    dialog.fillLocation(back);
    EXPECT_FALSE(back.mUseCustomSymlinkOptions);
}

// Scrolling the form with the wheel passes over its choices without changing them.
TEST_F(Editor, WheelOverAChoiceScrollsTheFormAndChangesNothing)
{
    LocationDialog dialog(remote("wheel", "host"), QString(), 1, nullptr);
    dialog.resize(480, 240);
    dialog.show();
    for (QComboBox* choice : {static_cast<QComboBox*>(dialog.ui->symlinkOptions),
                              static_cast<QComboBox*>(dialog.ui->transportOptions)}) {
        const int before = choice->currentIndex();
        for (const int delta : {-120, 120, -120}) {
            const QPointF at(choice->width() / 2.0, choice->height() / 2.0);
            QWheelEvent turn(at, choice->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                             Qt::NoScrollPhase, false);
            QApplication::sendEvent(choice, &turn);
        }
        EXPECT_EQ(choice->currentIndex(), before) << choice->objectName().toStdString();
    }
    EXPECT_FALSE(dialog.hasChanges());
}

TEST_F(Editor, CancelAsksOnlyAboutValidChanges)
{
    Location location = remote("a", "127.0.0.1");
    location.mVerifyHostIdentity = false;
    for (int given : {1, 0}) {
        answer = given;
        Location result;
        driveEditor([](LocationDialog& dialog) {
            // Retyping the same password is no change; a new address is.
            QTest::keyClicks(dialog.ui->locationPassword, "pw");
            EXPECT_EQ(PrivateString::decrypt(dialog.ui->locationPassword->encryptedValue()), "pw");
            EXPECT_FALSE(dialog.hasChanges());
            edit(dialog.ui->locationAddress)->setText("127.0.0.5");
            dialog.ui->buttons->button(QDialogButtonBox::Cancel)->click();
            return false;
        });
        EXPECT_EQ(LocationDialog::runEditor(location, "a", &result, 1, nullptr), given);
        if (given == 1) {
            EXPECT_EQ(result.mAddress, QStringLiteral("127.0.0.5"));
        }
    }
    EXPECT_EQ(questions, (QStringList{"Apply Location Change", "Apply Location Change"}));

    questions.clear();
    driveEditor([](LocationDialog& dialog) {
        edit(dialog.ui->locationName)->clear();
        dialog.ui->buttons->button(QDialogButtonBox::Cancel)->click();
        return false;
    });
    EXPECT_EQ(LocationDialog::runEditor(location, "a", nullptr, 1, nullptr), 0);
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(Editor, SideTripsKeepTypedTextAndConsoleEndsTheEditor)
{
    std::vector<std::pair<LocationDialog::SideTrip, QString>> trips;
    const ScriptedSideTrips scripted([&](LocationDialog::SideTrip trip, const Location& location, QWidget*) {
        trips.emplace_back(trip, location.mName);
    });
    Location location = remote("a", "127.0.0.1");
    location.mVerifyHostIdentity = false;
    int step = 0;
    driveEditor([&step](LocationDialog& dialog) {
        switch (step++) {
        case 0:
            edit(dialog.ui->locationName)->setText("typed");
            emit dialog.ui->testLink->linkActivated("test");
            return true;
        case 1:
            EXPECT_EQ(edit(dialog.ui->locationName)->text(), QStringLiteral("typed"));
            emit dialog.ui->configLink->linkActivated("config");
            return true;
        case 2:
            EXPECT_EQ(edit(dialog.ui->locationName)->text(), QStringLiteral("typed"));
            emit dialog.ui->resetLink->linkActivated("reset");
            EXPECT_EQ(edit(dialog.ui->locationName)->text(), QStringLiteral("a"));
            edit(dialog.ui->locationName)->setText("typed-again");
            emit dialog.ui->connectionConsole->linkActivated("console");
            return false;
        default:
            return false;
        }
    });
    Location result;
    EXPECT_EQ(LocationDialog::runEditor(location, "a", &result, 1, nullptr), 0);
    ASSERT_EQ(trips.size(), 3u);
    EXPECT_EQ(trips[0].first, LocationDialog::SideTrip::Test);
    EXPECT_EQ(trips[0].second, QStringLiteral("typed"));
    EXPECT_EQ(trips[1].first, LocationDialog::SideTrip::Config);
    EXPECT_EQ(trips[2].first, LocationDialog::SideTrip::Console);
    EXPECT_EQ(trips[2].second, QStringLiteral("typed-again"));
    EXPECT_TRUE(result.mName.isEmpty());
}

TEST_F(Editor, OnlyTheLatestFetchCountsAndAFetchedIdentityIsConfirmed)
{
    test_support::StandInOptions tls;
    tls.address = "127.0.0.2";
    test_support::StandInServer server(tls);
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    const QString port = QString::number(server.port());

    LocationDialog dialog(Location(), QString(), 0, nullptr);
    edit(dialog.ui->locationName)->setText("tls");
    // The earlier fetch reaches the server, the later one a closed port: only the later counts.
    edit(dialog.ui->locationAddress)->setText("127.0.0.2");
    edit(dialog.ui->locationPort)->setText(port);
    leave(edit(dialog.ui->locationAddress));
    EXPECT_EQ(dialog.ui->validateHostFetchLabel->text(), QStringLiteral("auto-fetching..."));
    leave(edit(dialog.ui->locationAddress)); // nothing changed: no second fetch
    edit(dialog.ui->locationPort)->setText("1");
    leave(edit(dialog.ui->locationPort));
    ASSERT_TRUE(waitFor([&] { return dialog.ui->validateHostFetchLabel->text().isEmpty(); }, 30000));
    IdentityFetcher::waitForAll();
    QCoreApplication::processEvents();
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_FALSE(saveEnabled(dialog));

    // A fetch that counts asks before it pins; refused, nothing is taken.
    answer = 0;
    edit(dialog.ui->locationPort)->setText(port);
    leave(edit(dialog.ui->locationPort));
    ASSERT_TRUE(waitFor([&] { return (questions.size()) == (1); }, 30000));
    EXPECT_EQ(questions[0], QStringLiteral("Trust Server Identity"));
    EXPECT_FALSE(saveEnabled(dialog));

    // Leaving the fields again without a change starts no fetch.
    leave(edit(dialog.ui->locationAddress));
    leave(edit(dialog.ui->locationPort));
    EXPECT_TRUE(dialog.ui->validateHostFetchLabel->text().isEmpty());

    answer = 1;
    LocationDialog fresh(Location(), QString(), 0, nullptr);
    edit(fresh.ui->locationName)->setText("tls");
    edit(fresh.ui->locationAddress)->setText("127.0.0.2");
    edit(fresh.ui->locationPort)->setText(port);
    leave(edit(fresh.ui->locationAddress));
    ASSERT_TRUE(waitFor([&] { return saveEnabled(fresh); }, 30000));
    Location saved;
    fresh.fillLocation(saved);
    EXPECT_EQ(saved.mHostIdentity.toStdString(), server.certificatePem());
    EXPECT_TRUE(saved.mVerifyHostIdentity);
}

TEST_F(Editor, TheModelMakesNewLocationsThroughTheEditor)
{
    mUi.useRealEditor();
    driveEditor([](LocationDialog& dialog) {
        edit(dialog.ui->locationName)->setText("made");
        edit(dialog.ui->locationAddress)->setText("localhost");
        dialog.ui->locationUsername->setText("carol");
        QTest::keyClicks(dialog.ui->locationPassword, "secret");
        dialog.ui->buttons->button(QDialogButtonBox::Save)->click();
        return false;
    });
    ASSERT_TRUE(mModel->newLocation());
    ASSERT_EQ(mModel->rowCount(), 3);
    const Location* made = mModel->findById(mModel->index(2, 0).data(LocationModel::IdRole).toUuid());
    EXPECT_EQ(made->mName, QStringLiteral("made"));
    EXPECT_EQ(made->mLogin.plainPassword(), "secret");
    EXPECT_FALSE(made->mVerifyHostIdentity);
    EXPECT_EQ(store()->value("locations/2/name").toString(), QStringLiteral("made"));
}

} // namespace

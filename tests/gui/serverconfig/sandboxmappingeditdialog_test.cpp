/*
 * Drives the sandbox mapping editor through its real widgets and checks what it shows, when Save
 * is enabled and what it emits. The Editor fixture plays the configuration window: it answers each
 * announced user name with that user's roots from a map the test fills, and keeps the last saved
 * result. A test fills that map, opens the dialog in add or edit mode, changes fields by name, and
 * then saves or cancels. Text set from code reaches the user lookup only after the field gets a
 * focus-out event, so tests follow such changes with leave().
 */
#include "ui/serverconfig/sandboxmappingeditdialog.h"

#include "core/values/privatestring.h"
#include "ui/common/privatelineedit.h"
#include "ui/common/validatedlineedit.h"
#include "widgets/src/clickablelabel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <optional>

using zx::velmorant::SandboxMapping;

namespace {

// Holds the arguments of one sandboxMappingEdited signal, copied so that they can be checked after
// the dialog has closed.
struct Edited {
    QString userName;
    QString mapName;
    SandboxMapping::Path path;
    int row = 0;
    QModelIndex parent;
};

SandboxMapping::Path filePath(const std::string& text)
{
    SandboxMapping::Path path;
    path.path = text;
    return path;
}

// A network share is a FileSystem root with a share name: kind keeps its default here, and
// ShareRootOfANonWindowsServerStaysAShare expects FileSystem back after a save.
SandboxMapping::Path shareRoot()
{
    SandboxMapping::Path path;
    path.path = R"(\\nas\media\in)";
    path.shareName = R"(\\nas\media)";
    path.userName = R"(corp\ingest)";
    path.password = "share secret";
    return path;
}

// Sets each field that expectSameS3 compares, so that one the editor drops between loading and
// saving shows up as a difference. The endpoint is the parameter because it decides which provider
// page the editor opens.
SandboxMapping::Path bucketRoot(const std::string& endpoint)
{
    SandboxMapping::Path path;
    path.kind = SandboxMapping::S3;
    path.path = "/in";
    SandboxMapping::S3Settings& s3 = path.s3;
    s3.bucketName = "media";
    s3.region = "eu-central-1";
    s3.endpointOverride = endpoint;
    s3.scheme = "http";
    s3.accessKeyId = "AKID";
    s3.secretKey = "top secret";
    s3.sessionToken = "session";
    s3.proxyScheme = "https";
    s3.proxyHost = "proxy.lan";
    s3.proxyPort = 3128;
    s3.proxyUserName = "squid";
    s3.proxyPassword = "proxy secret";
    s3.verifySSL = false;
    s3.caPath = "/etc/ca";
    s3.caFile = "/etc/ca/root.pem";
    s3.useVirtualAdressing = false;
    return path;
}

// Compares field by field, so a failure names the setting that differs. A setting added to
// S3Settings has to be added here and in bucketRoot to be covered.
void expectSameS3(const SandboxMapping::S3Settings& a, const SandboxMapping::S3Settings& b)
{
    EXPECT_EQ(a.bucketName, b.bucketName);
    EXPECT_EQ(a.region, b.region);
    EXPECT_EQ(a.endpointOverride, b.endpointOverride);
    EXPECT_EQ(a.scheme, b.scheme);
    EXPECT_EQ(a.accessKeyId, b.accessKeyId);
    EXPECT_EQ(a.secretKey, b.secretKey);
    EXPECT_EQ(a.sessionToken, b.sessionToken);
    EXPECT_EQ(a.proxyScheme, b.proxyScheme);
    EXPECT_EQ(a.proxyHost, b.proxyHost);
    EXPECT_EQ(a.proxyPort, b.proxyPort);
    EXPECT_EQ(a.proxyUserName, b.proxyUserName);
    EXPECT_EQ(a.proxyPassword, b.proxyPassword);
    EXPECT_EQ(a.verifySSL, b.verifySSL);
    EXPECT_EQ(a.caPath, b.caPath);
    EXPECT_EQ(a.caFile, b.caFile);
    EXPECT_EQ(a.useVirtualAdressing, b.useVirtualAdressing);
}

// Sends the focus-out event straight to the field, so the test doesn't depend on the window system
// making the dialog active. The editor reacts to this event by announcing the user name or
// completing the share path.
void leave(QLineEdit* lineEdit)
{
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(lineEdit, &out);
}

// One editor over a parent window, as the configuration dialog opens it, with what it emits.
class Editor : public ::testing::Test {
protected:
    // emplace destroys an earlier dialog first, so widget pointers taken from it are dangling
    // afterwards. The fixture's edited, announced and mappings carry over to the new dialog. The
    // signals are connected here, before setMapping, because setMapping already announces the
    // user.
    void open(int row = -1, QModelIndex parentIndex = QModelIndex())
    {
        dialog.emplace(row, parentIndex, &parent);
        QObject::connect(&*dialog, &SandboxMappingEditDialog::sandboxMappingEdited,
                         [this](const QString& user, const QString& name, const SandboxMapping::Path& path, int r,
                                const QModelIndex& p) { edited = Edited{user, name, path, r, p}; });
        QObject::connect(&*dialog, &SandboxMappingEditDialog::userNameEdited, [this](const QString& user) {
            announced.append(user);
            auto it = mappings.find(user.toStdString());
            // A user without an entry is answered with null, which the editor takes as having no
            // roots yet. Otherwise the dialog gets a pointer into the map, whose nodes stay in
            // place when other users are added.
            dialog->onMappingUpdated(it == mappings.end() ? nullptr : &it->second);
        });
    }
    // Sets the mapping before the platform, while openEdit does it the other way round, so the
    // editor has to cope with both orders.
    void openAdd(const QString& user = QString(), const std::string& platform = "windows")
    {
        open();
        dialog->setMapping(user, QString(), SandboxMapping::Path());
        dialog->setServerPlatform(platform);
        dialog->show();
    }
    void openEdit(const QString& user, const QString& name, const SandboxMapping::Path& path,
                  const std::string& platform = "windows")
    {
        // Row 2 is an arbitrary position that the editor must hand back unchanged when it saves.
        open(2, QModelIndex());
        dialog->setServerPlatform(platform);
        dialog->setMapping(user, name, path);
        dialog->show();
    }

    // Finds a widget by object name and type. A wrong name or type is reported with the name
    // before the caller gets the null pointer.
    template <typename T>
    T* child(const char* name)
    {
        T* widget = dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Some names belong to a validating widget that wraps the line edit, others to the line edit
    // itself. The wrapper is tried first, so tests can use one call for both.
    QLineEdit* field(const char* name)
    {
        if (auto* validated = dialog->findChild<ValidatedLineEditWidget*>(QString::fromLatin1(name)))
            return validated->lineEdit();
        return child<QLineEdit>(name);
    }
    QString hint(const char* name)
    {
        return child<ValidatedLineEditWidget>(name)->findChild<QLabel*>(QStringLiteral("hintLabel"))->text();
    }
    QComboBox* types() { return child<QComboBox>("mapTypeComboBox"); }
    bool saveEnabled() { return child<QDialogButtonBox>("buttons")->button(QDialogButtonBox::Save)->isEnabled(); }
    // Selects by the item's data code, since positions depend on the platform: code 2 is at index
    // 1 when the share type is absent.
    void selectType(int code) { types()->setCurrentIndex(types()->findData(code)); }
    // Returns -1 when nothing is selected. Without that check an invalid QVariant would convert to
    // 0, which is the code of the file page.
    int typeCode() { return types()->currentIndex() < 0 ? -1 : types()->currentData().toInt(); }
    QWidget* page() { return child<QStackedWidget>("mappingSettingWidget")->currentWidget(); }
    // A failed ASSERT returns from this helper only and the calling test goes on. The result of an
    // earlier save stays in edited until it is overwritten or reset, so a test that saves in a
    // loop must reset it.
    void save()
    {
        ASSERT_TRUE(saveEnabled());
        child<QDialogButtonBox>("buttons")->button(QDialogButtonBox::Save)->click();
        ASSERT_TRUE(edited.has_value());
    }

    // Declared before dialog, so it is destroyed after it. The other way round, the parent would
    // delete its child dialog, which lives inside the optional and not on the heap.
    QWidget parent;
    std::optional<SandboxMappingEditDialog> dialog;
    std::optional<Edited> edited;
    // Each user name the editor has announced, in order, including the one from loading the
    // mapping.
    QStringList announced;
    // The server's roots by user name, as the editor gets to know them. It is read anew at each
    // announcement, so a test may change it while the dialog is open.
    std::map<std::string, SandboxMapping> mappings;
};

TEST_F(Editor, FreshAddForAllUsers)
{
    openAdd();
    EXPECT_EQ(typeCode(), 0);
    EXPECT_EQ(page()->objectName(), "filePage");
    // isHidden tells whether the label itself was hidden, whatever the state of the widgets around
    // it.
    EXPECT_FALSE(child<QLabel>("filePathPrompt")->isHidden());
    EXPECT_FALSE(saveEnabled());
    EXPECT_EQ(hint("filePathEdit"), "This field must not be empty.");

    // An empty root name passes; the path alone makes the form complete.
    QTest::keyClicks(field("filePathEdit"), "/srv/media");
    EXPECT_TRUE(saveEnabled());
    save();
    EXPECT_EQ(edited->userName, "");
    EXPECT_EQ(edited->mapName, "");
    EXPECT_EQ(edited->path.kind, SandboxMapping::FileSystem);
    EXPECT_EQ(edited->path.path, "/srv/media");
    EXPECT_TRUE(edited->path.shareName.empty());
    // The row and parent are the ones given to the constructor; -1 with an invalid parent marks a
    // new root.
    EXPECT_EQ(edited->row, -1);
    EXPECT_FALSE(edited->parent.isValid());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);

    // A user hides the placeholder prompt.
    field("userNameEdit")->setText("ops");
    EXPECT_TRUE(child<QLabel>("filePathPrompt")->isHidden());
}

TEST_F(Editor, RootNameRules)
{
    struct Case {
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {
        {"media_in-2", "media_in-2"},
        {"ab c", "ab "},     // nothing may follow a blank
        {"a.b/c", "abc"},    // dots and slashes cannot be typed
        {"Übung", "bung"},   // ASCII letters only
    };
    openAdd();
    for (const Case& c : cases) {
        // Keys are typed one by one and each is accepted or refused alone. For "ab c" the letters
        // and the blank are taken and the "c" is refused, which leaves "ab " with its blank.
        field("mapNameEdit")->clear();
        QTest::keyClicks(field("mapNameEdit"), QString::fromUtf8(c.typed));
        EXPECT_EQ(field("mapNameEdit")->text(), QString::fromUtf8(c.shown)) << c.typed;
    }
    // A refused keystroke says why under the field, until the next one is taken.
    field("mapNameEdit")->clear();
    QTest::keyClicks(field("mapNameEdit"), "media/");
    EXPECT_EQ(field("mapNameEdit")->text(), "media");
    EXPECT_EQ(hint("mapNameEdit"), "Sandbox name can only contain numbers, letters, and \"-\" or \"_\" characters.");
    QTest::keyClicks(field("mapNameEdit"), "2");
    EXPECT_TRUE(hint("mapNameEdit").isEmpty());
    // setText can put in two trailing blanks, though typing stops at the first one. Saving removes
    // them, so the name comes out as "media".
    field("mapNameEdit")->setText("media  ");
    field("filePathEdit")->setText("/srv");
    save();
    EXPECT_EQ(edited->mapName, "media");
}

// Paths, bucket names and keys keep inner blanks (they are part of the value); names are
// simplified.
TEST_F(Editor, SavedTextsAreTrimmedAndNamesSimplified)
{
    openAdd();
    field("userNameEdit")->setText("  ops   team ");
    field("filePathEdit")->setText("  /srv/my  media/ ");
    save();
    EXPECT_EQ(edited->userName, "ops team");
    EXPECT_EQ(edited->path.path, "/srv/my  media/");

    // Opens a second dialog in the same test; its save overwrites the first result in edited.
    openAdd();
    selectType(3);
    field("b2BucketNameEdit")->setText(" my  bucket ");
    field("b2PathEdit")->setText("/a  b ");
    field("b2AccessKeyIdEdit")->setText(" key  id ");
    field("b2EndpointEdit")->setText("  s3.us-west-004.backblazeb2.com ");
    field("b2RegionEdit")->setText(" us  west ");
    field("b2CertPathEdit")->setText(" /etc/my  ca ");
    save();
    EXPECT_EQ(edited->path.s3.bucketName, "my  bucket");
    EXPECT_EQ(edited->path.path, "/a  b");
    EXPECT_EQ(edited->path.s3.accessKeyId, "key  id");
    EXPECT_EQ(edited->path.s3.endpointOverride, "s3.us-west-004.backblazeb2.com");
    // The region is treated like a name: the inner double blank shrinks to one, while the
    // certificate path below keeps its own.
    EXPECT_EQ(edited->path.s3.region, "us west");
    EXPECT_EQ(edited->path.s3.caPath, "/etc/my  ca");
}

TEST_F(Editor, AddModeRefusesANameTheUserHas)
{
    mappings["ops"].roots.emplace("media", filePath("/m"));
    mappings["ann"].roots.emplace("docs", filePath("/d"));
    openAdd("ops");
    // Loading the mapping announces its user once, without any focus change. The answer arrives
    // during setMapping, which is why the roots are put into mappings before openAdd.
    EXPECT_EQ(announced, QStringList{"ops"});
    field("filePathEdit")->setText("/srv");
    field("mapNameEdit")->setText("media");
    EXPECT_FALSE(saveEnabled());
    EXPECT_EQ(hint("mapNameEdit"), "Map name already exists.");

    // Another user: the check runs again against that user's roots.
    field("userNameEdit")->setText(" ann ");
    leave(field("userNameEdit"));
    // The name is announced without its outer blanks; with them, the lookup in mappings would miss
    // "ann". That user has only "docs", so "media" becomes free.
    EXPECT_EQ(announced.last(), "ann");
    EXPECT_TRUE(saveEnabled());
    field("mapNameEdit")->setText("docs");
    EXPECT_FALSE(saveEnabled());
}

// Before Save, the editor says when a user's first root of their own replaces the server's
// default roots for them; a user who already has roots is told nothing.
TEST_F(Editor, FirstOwnRootSaysWhatItReplaces)
{
    mappings["ops"].roots.emplace("media", filePath("/m"));
    openAdd("ann");
    auto* note = dialog->findChild<QLabel*>("replacementNote");
    ASSERT_NE(note, nullptr);
    // isVisibleTo asks whether the note would show if the dialog did. User "ann" has no entry in
    // mappings, so the editor was answered with null.
    EXPECT_TRUE(note->isVisibleTo(&*dialog));
    EXPECT_TRUE(note->text().contains("replaces the server's default roots for ann")) << note->text().toStdString();

    field("userNameEdit")->setText("ops");
    leave(field("userNameEdit"));
    EXPECT_FALSE(note->isVisibleTo(&*dialog));
    field("userNameEdit")->setText("<b>x</b>");
    leave(field("userNameEdit"));
    // The user name goes into the note escaped, so that markup typed as a name is shown as text
    // and not rendered.
    EXPECT_TRUE(note->text().contains("&lt;b&gt;x&lt;/b&gt;"));
    field("userNameEdit")->setText("");
    leave(field("userNameEdit"));
    EXPECT_FALSE(note->isVisibleTo(&*dialog)) << "the mapping for all users";
}

// The edited root's own name stays free; another root of the same user does not.
TEST_F(Editor, EditModeKnowsTheUsersOtherRoots)
{
    mappings["ops"].roots.emplace("media", filePath("/m"));
    mappings["ops"].roots.emplace("docs", filePath("/d"));
    openEdit("ops", "media", filePath("/m"));
    // Edit mode also announces the user on loading. The answer contains the edited root itself, so
    // the editor has to leave that name out of its duplicate check.
    EXPECT_EQ(announced, QStringList{"ops"});
    EXPECT_TRUE(saveEnabled());
    field("mapNameEdit")->setText("docs");
    EXPECT_FALSE(saveEnabled());
    EXPECT_EQ(hint("mapNameEdit"), "Map name already exists.");
    field("mapNameEdit")->setText("media2");
    EXPECT_TRUE(saveEnabled());

    // Moved to a user who already has a root of that name.
    mappings["ann"].roots.emplace("media", filePath("/a"));
    field("mapNameEdit")->setText("media");
    field("userNameEdit")->setText("ann");
    // Setting the text alone announces nothing; only leaving the field asks for ann's roots. The
    // exemption for the root's own name holds for "ops" alone, so "media" now counts as a
    // duplicate.
    leave(field("userNameEdit"));
    EXPECT_FALSE(saveEnabled());

    // Back to the root's own user: its name is free again.
    field("userNameEdit")->setText("ops");
    leave(field("userNameEdit"));
    save();
    EXPECT_EQ(edited->row, 2);
    EXPECT_EQ(edited->mapName, "media");
}

TEST_F(Editor, NetShareOnlyForWindowsServers)
{
    openAdd(QString(), "linux");
    ASSERT_EQ(types()->count(), 4);
    // Without the share type, whose code is 1, the codes keep their values and only the positions
    // close up.
    for (int index = 0; index < 4; ++index)
        EXPECT_EQ(types()->itemData(index).toInt(), QList<int>({0, 2, 3, 4})[index]);
    EXPECT_EQ(types()->itemText(1), "S3 Bucket");

    // The platform name is compared with its case: "Windows" gets no share type, "windows" does.
    openAdd(QString(), "Windows");
    EXPECT_EQ(types()->count(), 4);
    openAdd(QString(), "windows");
    EXPECT_EQ(types()->count(), 5);
}

TEST_F(Editor, ShareRootOfANonWindowsServerStaysAShare)
{
    // The platform is set first, which leaves the share type out of the list. Loading a share root
    // must bring it back, or the root would have no page to open on.
    openEdit("ops", "nas", shareRoot(), "linux");
    EXPECT_EQ(types()->count(), 5);
    EXPECT_EQ(typeCode(), 1);
    EXPECT_EQ(page()->objectName(), "sharePage");
    EXPECT_TRUE(saveEnabled());
    save();
    EXPECT_EQ(edited->path.kind, SandboxMapping::FileSystem);
    EXPECT_EQ(edited->path.shareName, R"(\\nas\media)");
    EXPECT_EQ(edited->path.path, R"(\\nas\media\in)");
    EXPECT_EQ(edited->path.userName, R"(corp\ingest)");
    EXPECT_EQ(edited->path.password, "share secret");
}

TEST_F(Editor, ShareNameCompletesThePathAndGatesSave)
{
    openEdit("ops", "nas", shareRoot());
    auto* password = child<PrivateLineEdit>("sharePasswordEdit");
    // The field shows something other than the stored password, but the last save in this test
    // still returns the loaded one.
    EXPECT_NE(password->text(), "share secret");

    // The first two parts of the path are replaced by the new share name and the rest is kept:
    // "in" moves from the old share to the new one.
    field("shareNameEdit")->setText(R"(\\srv\data)");
    leave(field("shareNameEdit"));
    EXPECT_EQ(field("sharePathEdit")->text(), R"(\\srv\data\in)");

    // With no path to keep, the result is the share name followed by a backslash.
    field("sharePathEdit")->clear();
    field("shareNameEdit")->setText(R"(\\backup\data)");
    leave(field("shareNameEdit"));
    EXPECT_EQ(field("sharePathEdit")->text(), R"(\\backup\data\)");

    // Two characters are too few to judge: the condition keeps its last value.
    field("shareNameEdit")->setText(R"(\\)");
    EXPECT_TRUE(saveEnabled());
    field("shareUserNameEdit")->setText("ingest");
    EXPECT_FALSE(saveEnabled());
    field("shareUserNameEdit")->setText(R"(corp\ingest)");
    field("shareNameEdit")->setText(R"(\\srv\data)");
    // The outer blank is cut off on saving, while the double blank inside the path stays.
    field("sharePathEdit")->setText(R"(\\srv\my  data\ )");

    // Untouched, the password saves what was loaded.
    save();
    EXPECT_EQ(edited->path.password, "share secret");
    EXPECT_EQ(edited->path.path, R"(\\srv\my  data\)");
}

TEST_F(Editor, EmptySharePasswordLoadsEmpty)
{
    // With nothing stored, the field must be really empty, so that it doesn't suggest a password
    // that isn't there.
    SandboxMapping::Path root = shareRoot();
    root.password.clear();
    openEdit("ops", "nas", root);
    EXPECT_TRUE(child<PrivateLineEdit>("sharePasswordEdit")->text().isEmpty());
    save();
    EXPECT_EQ(edited->path.password, "");
}

TEST_F(Editor, CloudRootOpensOnItsProvidersPage)
{
    struct Case {
        const char* endpoint;
        int code;
        const char* page;
    };
    const Case cases[] = {
        {"", 2, "s3Page"},
        {"minio.lan:9000", 2, "s3Page"},
        {"S3.US-WEST-004.BACKBLAZEB2.COM", 3, "b2Page"},
        {"s3.eu-central-1.wasabisys.com", 4, "wsbPage"},
        {"s3.wasabisys.com.backblazeb2.com", 3, "b2Page"},
    };
    for (const Case& c : cases) {
        openEdit("ops", "cloud", bucketRoot(c.endpoint));
        EXPECT_EQ(typeCode(), c.code) << c.endpoint;
        EXPECT_EQ(page()->objectName(), c.page) << c.endpoint;
        // The S3 page is filled for each provider, not only for plain S3 roots.
        // ProviderRootSavedFromTheS3Page relies on it.
        EXPECT_EQ(field("s3BucketNameEdit")->text(), "media");
        EXPECT_EQ(field("s3EndpointOverrideEdit")->text(), c.endpoint);
        if (c.code == 2) {
            // The provider pages keep their set-up values.
            EXPECT_TRUE(field("b2BucketNameEdit")->text().isEmpty());
            // bucketRoot turns both of these options off and sets the scheme to "http", so checked
            // boxes and index 0 prove that the root wasn't loaded into these pages.
            EXPECT_TRUE(child<QCheckBox>("wsbCertSSLCheckBox")->isChecked());
            EXPECT_TRUE(child<QCheckBox>("b2VaddrCheckBox")->isChecked());
            EXPECT_EQ(child<QComboBox>("wsbSchemeCombo")->currentIndex(), 0);
        }
        save();
        EXPECT_EQ(edited->path.kind, SandboxMapping::S3);
        EXPECT_EQ(edited->path.path, "/in");
        expectSameS3(edited->path.s3, bucketRoot(c.endpoint).s3);
        // Without the reset, the check in save() would pass on the result of the previous case.
        edited.reset();
    }
}

// A Backblaze root fills the S3 Bucket page too: saved from there it is the same root.
TEST_F(Editor, ProviderRootSavedFromTheS3Page)
{
    const SandboxMapping::Path root = bucketRoot("s3.us-west-004.backblazeb2.com");
    openEdit("ops", "cloud", root);
    selectType(2);
    save();
    EXPECT_EQ(edited->path.path, root.path);
    expectSameS3(edited->path.s3, root.s3);
}

TEST_F(Editor, SchemeAndPortRules)
{
    SandboxMapping::Path root = bucketRoot("");
    // The scheme is matched with its case: "HTTPS" isn't recognised, shows as "default" and is
    // saved as an empty string at the end of the test.
    root.s3.scheme = "HTTPS";
    root.s3.proxyScheme = "http";
    // Port 0 stands for no port. It loads as an empty field, and an empty field saves as 0, yet a
    // typed "0" is refused.
    root.s3.proxyPort = 0;
    openEdit("ops", "cloud", root);
    EXPECT_EQ(child<QComboBox>("s3SchemeCombo")->currentText(), "default");
    EXPECT_EQ(child<QComboBox>("s3ProxySchemeCombo")->currentText(), "http");
    EXPECT_TRUE(field("s3ProxyPortEdit")->text().isEmpty());
    EXPECT_TRUE(saveEnabled());

    // A zero port blocks Save even while its panel is closed.
    ASSERT_TRUE(child<QWidget>("s3AdvWidget")->isHidden());
    field("s3ProxyPortEdit")->setText("0");
    EXPECT_FALSE(saveEnabled());
    EXPECT_EQ(hint("s3ProxyPortEdit"), "Port must be within the range 1-65535 (inclusive) ");

    // Letters and numbers above 65535 stay as typed, with the reason, and block Save.
    field("s3ProxyPortEdit")->clear();
    QTest::keyClicks(field("s3ProxyPortEdit"), "6553x");
    EXPECT_EQ(field("s3ProxyPortEdit")->text(), "6553x");
    EXPECT_EQ(hint("s3ProxyPortEdit"), "Use only digits '0'-'9'");
    EXPECT_FALSE(saveEnabled());
    field("s3ProxyPortEdit")->clear();
    QTest::keyClicks(field("s3ProxyPortEdit"), "65536");
    EXPECT_EQ(field("s3ProxyPortEdit")->text(), "65536");
    EXPECT_EQ(hint("s3ProxyPortEdit"), "Port must be within the range 1-65535 (inclusive) ");
    EXPECT_FALSE(saveEnabled());
    field("s3ProxyPortEdit")->clear();

    // A path must start with "/": a loaded relative one keeps Save disabled.
    field("s3PathEdit")->clear();
    // Both keys are refused in turn, as neither can begin a path, so the field stays empty.
    // setText gets past this check and shows that Save is blocked too.
    QTest::keyClicks(field("s3PathEdit"), "in");
    EXPECT_TRUE(field("s3PathEdit")->text().isEmpty());
    field("s3PathEdit")->setText("in");
    EXPECT_FALSE(saveEnabled());
    // An empty path is allowed, so only the port field could still hold Save back.
    field("s3PathEdit")->setText("");

    field("s3ProxyPortEdit")->clear();
    save();
    EXPECT_EQ(edited->path.s3.scheme, "");
    EXPECT_EQ(edited->path.s3.proxyScheme, "http");
    EXPECT_EQ(edited->path.s3.proxyPort, 0);
    EXPECT_EQ(edited->path.path, "");
}

TEST_F(Editor, SecretsStayProtectedAndUntouchedOnesSaveTheLoadedValue)
{
    SandboxMapping::Path root = bucketRoot("s3.eu-central-1.wasabisys.com");
    // The double blank and the trailing one show that secrets, unlike the other fields, are saved
    // without trimming.
    root.s3.secretKey = "wasabi  secret ";
    openEdit("ops", "cloud", root);
    auto* secret = child<PrivateLineEdit>("wsbApplicationKeyEdit");
    auto* proxyPassword = child<PrivateLineEdit>("wsbProxyPwdEdit");
    EXPECT_FALSE(secret->text().contains("secret"));
    EXPECT_EQ(PrivateString::decrypt(secret->encryptedValue()), "wasabi  secret ");

    // A new proxy password typed over the stored one replaces it; the untouched key stays.
    secret->setFocus();
    proxyPassword->setFocus();
    QTest::keyClicks(proxyPassword, "new pass");
    leave(proxyPassword);
    // Once the field has been left, it no longer shows what was typed.
    EXPECT_FALSE(proxyPassword->text().contains("new"));
    save();
    EXPECT_EQ(edited->path.s3.secretKey, "wasabi  secret ");
    EXPECT_EQ(edited->path.s3.proxyPassword, "new pass");
}

TEST_F(Editor, AdvancedToggles)
{
    openAdd();
    selectType(3);
    auto* toggle = child<zx::ClickableLabel>("b2AdvShowHideLabel");
    auto* panel = child<QWidget>("b2AdvWidget");
    EXPECT_EQ(toggle->text(), "Show Advance Settings");
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(panel->isHidden());
    EXPECT_EQ(toggle->text(), "Hide Advance Settings");
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(panel->isHidden());
    EXPECT_EQ(toggle->text(), "Show Advance Settings");

    // Any change of type closes an open panel.
    QTest::mouseClick(toggle, Qt::LeftButton);
    selectType(4);
    selectType(3);
    EXPECT_TRUE(panel->isHidden());
    EXPECT_EQ(toggle->text(), "Show Advance Settings");
}

TEST_F(Editor, OnlyTheCurrentPageIsSaved)
{
    openAdd();
    EXPECT_FALSE(saveEnabled());
    selectType(3);
    field("b2BucketNameEdit")->setText("b2-bucket");
    field("b2AccessKeyIdEdit")->setText("b2-key");
    field("b2EndpointEdit")->setText("s3.us-west-004.backblazeb2.com");
    // Has no counterpart on the Wasabi page below, so the empty session token in the saved root
    // proves that nothing leaks from this page.
    field("b2SessionEdit")->setText("b2-session");
    EXPECT_TRUE(saveEnabled());

    selectType(4);
    EXPECT_FALSE(saveEnabled());
    field("wsbBucketNameEdit")->setText("wasabi-bucket");
    field("wsbAccessKeyIdEdit")->setText("wasabi-key");
    // Bucket, access key and endpoint are enough for Save; the region and the secret key stay
    // empty.
    field("wsbEndpointEdit")->setText("s3.wasabisys.com");
    EXPECT_TRUE(saveEnabled());

    // Back to a page whose required field is empty, then forward again.
    selectType(0);
    EXPECT_FALSE(saveEnabled());
    // The page kept its texts while another one was shown, and Save is judged again by the page
    // now in front.
    selectType(4);
    save();
    EXPECT_EQ(edited->path.kind, SandboxMapping::S3);
    EXPECT_EQ(edited->path.s3.bucketName, "wasabi-bucket");
    EXPECT_EQ(edited->path.s3.accessKeyId, "wasabi-key");
    EXPECT_EQ(edited->path.s3.sessionToken, "");
    EXPECT_TRUE(edited->path.shareName.empty());
}

// A valid form could have been saved here, so the missing signal is due to Cancel alone.
TEST_F(Editor, CancelEmitsNothing)
{
    openEdit("ops", "media", filePath("/m"));
    child<QDialogButtonBox>("buttons")->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(edited.has_value());
}

} // namespace

/*
 * Runs the input validators over tables of text and checks the returned state, the signal sent,
 * the reason and any rewriting of the text. A row goes from checkTable() to runValidate(), which
 * listens to the validator's signals during one validate() call and returns an Outcome to compare.
 * State and report are separate answers: an empty required field can be Acceptable and yet be
 * rejected with a prompt. Rows share one validator, and options set between two tables stay in
 * force for the later one.
 */
#include "ui/common/validators/commaseparatedextensionsvalidator.h"
#include "ui/common/validators/commaseparatedpathandextensionsvalidator.h"
#include "ui/common/validators/durationvalidator.h"
#include "ui/common/validators/emailvalidator.h"
#include "ui/common/validators/filenamevalidator.h"
#include "ui/common/validators/hostnamevalidator.h"
#include "ui/common/validators/intvalidator.h"
#include "ui/common/validators/locationnamevalidator.h"
#include "ui/common/validators/namevalidator.h"
#include "ui/common/validators/netsharepathvalidator.h"
#include "ui/common/validators/netshareusernamevalidator.h"
#include "ui/common/validators/nonemptyvalidator.h"
#include "ui/common/validators/portvalidator.h"
#include "ui/common/validators/ratevalidator.h"
#include "ui/common/validators/s3pathvalidator.h"
#include "ui/common/validators/sandboxnamevalidator.h"
#include "ui/common/validators/sharedlinkvalidator.h"
#include "ui/common/validators/stringlengthvalidator.h"

#include "apiclient/SandboxMapping.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using State = QValidator::State;
constexpr State Invalid = QValidator::Invalid;
constexpr State Intermediate = QValidator::Intermediate;
constexpr State Acceptable = QValidator::Acceptable;

// What a field learns from one validate() call.
enum class Report { None, Accepted, Rejected };

// The defaults let a row stop after the report. A row without a reason expects an empty one, and a
// row without an output expects the text to come back unchanged.
struct Case {
    QString input;
    State state;
    Report report;
    QString reason = {};
    std::optional<QString> output = {}; // the input after validate(), when it changes
};

// Lets PrintToString() name the failing row by its input.
std::ostream& operator<<(std::ostream& os, const Case& c)
{
    return os << '"' << c.input.toStdString() << '"';
}

// If several signals arrive, report and reason hold the last one, so signalCount is needed to
// notice the others.
struct Outcome {
    State state;
    QString text;
    int cursor;
    int signalCount = 0;
    Report report = Report::None;
    QString reason;
};

// The text is taken by value because validate() may rewrite it and move the cursor. A negative
// cursor means the end of the text, as after typing.
Outcome runValidate(const Validator& validator, QString text, int cursor = -1)
{
    Outcome outcome;
    // The lambdas write to the local outcome by reference, so the connections must not outlive
    // this call.
    QObject::connect(&validator, &Validator::accepted, [&] {
        ++outcome.signalCount;
        outcome.report = Report::Accepted;
    });
    QObject::connect(&validator, &Validator::rejected, [&](const QString& reason) {
        ++outcome.signalCount;
        outcome.report = Report::Rejected;
        outcome.reason = reason;
    });
    outcome.cursor = cursor < 0 ? static_cast<int>(text.size()) : cursor;
    outcome.state = validator.validate(text, outcome.cursor);
    outcome.text = text;
    // Drops all connections of the validator's signals. Otherwise the next row would also call
    // these lambdas, whose outcome is gone by then.
    QObject::disconnect(&validator, nullptr, nullptr, nullptr);
    return outcome;
}

void checkTable(const Validator& validator, const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c));
        const Outcome outcome = runValidate(validator, c.input);
        EXPECT_EQ(outcome.state, c.state);
        EXPECT_EQ(outcome.report, c.report);
        // Zero is allowed, since some validators stay silent for certain input; two signals for
        // one call are not.
        EXPECT_LE(outcome.signalCount, 1);
        EXPECT_EQ(outcome.reason, c.reason);
        EXPECT_EQ(outcome.text, c.output.value_or(c.input));
    }
}

QString repeated(char c, int count)
{
    return QString(count, QLatin1Char(c));
}

TEST(NameValidatorTest, Table)
{
    NameValidator validator;
    // A leading blank is Invalid because typing further cannot mend it, while a trailing one is
    // Intermediate since another word may follow, as in "two words". The no-break space counts as
    // whitespace too.
    checkTable(validator, {
        {"", Acceptable, Report::Accepted},
        {repeated('n', 253), Acceptable, Report::Accepted},
        {repeated('n', 254), Intermediate, Report::Rejected, "Name may not be longer than 253 characters"},
        {" name", Invalid, Report::Rejected, "Name may not begin with whitespace"},
        {"name ", Intermediate, Report::Rejected, "Name may not end with whitespace"},
        {QString::fromUtf8("name\u00a0"), Intermediate, Report::Rejected, "Name may not end with whitespace"},
        {"two words", Acceptable, Report::Accepted},
    });
    // A required message turns the empty name from accepted to rejected, but the state stays
    // Acceptable.
    validator.mRequiredMessage = "Enter a name.";
    checkTable(validator, {{"", Acceptable, Report::Rejected, "Enter a name."}});
}

TEST(FileNameValidatorTest, Table)
{
    FileNameValidator validator;
    // Good names send no signal here. The text is cut at the first line break before it is judged,
    // so the slash in "ab\r/" does no harm. The limit counts UTF-8 bytes: 128 times U+00FC at two
    // bytes each makes 256 and is refused.
    checkTable(validator, {
        {"", Intermediate, Report::None},
        {".", Intermediate, Report::Rejected, "Invalid name"},
        {"..", Intermediate, Report::Rejected, "Invalid name"},
        {"...", Acceptable, Report::None},
        {"a/b", Invalid, Report::Rejected, "Invalid character"},
        {"a\\b", Invalid, Report::Rejected, "Invalid character"},
        {"a\tb", Invalid, Report::Rejected, "Invalid character"},
        {"ab\ncd", Acceptable, Report::None, {}, QString("ab")},
        {"ab\r/", Acceptable, Report::None, {}, QString("ab")},
        {"say \"hi\" *now*.txt", Acceptable, Report::None},
        {repeated('n', 255), Acceptable, Report::None},
        {repeated('n', 256), Intermediate, Report::Rejected, "Name may not be longer than 255 bytes"},
        {QString(128, QChar(0x00fc)), Intermediate, Report::Rejected, "Name may not be longer than 255 bytes"},
        {repeated('n', 10000), Intermediate, Report::Rejected, "Name may not be longer than 255 bytes"},
        {repeated('n', 300) + "\nx", Intermediate, Report::Rejected, "Name may not be longer than 255 bytes",
         repeated('n', 300)},
    });
}

TEST(FileNameValidatorTest, FixupRepairsPastedNames)
{
    FileNameValidator validator;
    // The part up to the last separator goes first: "dir/x**y" becomes "x**y", and the run of
    // stars then becomes one underscore. In "a*.*b" the dot parts two runs, so two underscores
    // remain. The names "." and ".." end up empty. Stars and quotes are replaced here although
    // validate() accepts them.
    const std::vector<std::pair<QString, QString>> cases = {
        {"dir/x**y", "x_y"},
        {"C:\\a\\..", ""},
        {"a\tb", "ab"},
        {"a*\t*b", "a_b"},          // a dropped character does not end the run
        {"a*.*b", "a_._b"},
        {"name\nrest", "name"},
        {"\"quoted\"", "_quoted_"},
        {".", ""},
    };
    for (const auto& [input, expected] : cases) {
        // fixup() edits its argument in place, so it works on a copy of the table entry.
        QString text = input;
        validator.fixup(text);
        EXPECT_EQ(text, expected) << input.toStdString();
    }
}

TEST(RateValidatorTest, Table)
{
    const QString message = "Auto, or a rate in bit/s followed by B, K, M (default), or G.";
    RateValidator validator;
    // The lowest accepted rate lies above 23.9 K and not above 24 K. A rate that is too low stays
    // Intermediate, while the unknown suffix in "100 Mbit/s" is Invalid.
    checkTable(validator, {
        {"", Intermediate, Report::Rejected, message},
        {"auto", Acceptable, Report::Accepted},
        {"24 K", Acceptable, Report::Accepted},
        {"23.9 K", Intermediate, Report::Rejected, message},
        {"100 Mbit/s", Invalid, Report::Rejected, message},
    });
}

TEST(DurationValidatorTest, Table)
{
    const QString message = "Enter a number followed by m (minutes), h (hours), d (days), or w (weeks).";
    DurationValidator validator;
    // Blanks around the number and the unit are ignored, the unit may be upper case, and it may be
    // missing by default. A fraction needs a digit before the point, so ".5h" is refused.
    checkTable(validator, {
        {"", Acceptable, Report::Accepted},
        {"3d", Acceptable, Report::Accepted},
        {" 1.5 h ", Acceptable, Report::Accepted},
        {"2", Acceptable, Report::Accepted},
        {"2W", Acceptable, Report::Accepted},
        {"d", Intermediate, Report::Rejected, message},
        {".5h", Intermediate, Report::Rejected, message},
        {"1x", Intermediate, Report::Rejected, message},
    });
    validator.mUnitRequired = true;
    validator.mRequiredMessage = "Required";
    // With both options set, the bare number and the empty text are refused, and both get the
    // general format message as their reason.
    checkTable(validator, {
        {"2", Intermediate, Report::Rejected, message},
        {"2m", Acceptable, Report::Accepted},
        {"", Intermediate, Report::Rejected, message},
    });
}

TEST(IntValidatorTest, Table)
{
    const QString message = "The value must be between 0 and 2147483647";
    IntValidator validator;
    // The upper bound is the largest 32-bit signed integer. Signs, letters and a number beyond the
    // bound are Invalid, so a field using this validator does not take the keystroke.
    checkTable(validator, {
        {"", Acceptable, Report::Accepted},
        {"0", Acceptable, Report::Accepted},
        {"2147483647", Acceptable, Report::Accepted},
        {"21474836470", Invalid, Report::Rejected, message},
        {"-5", Invalid, Report::Rejected, message},
        {"12a", Invalid, Report::Rejected, message},
    });
    // The empty field now turns Intermediate and is refused with the range message, not with the
    // text set here.
    validator.mRequiredMessage = "Required";
    checkTable(validator, {{"", Intermediate, Report::Rejected, message}});
}

TEST(StringLengthValidatorTest, Table)
{
    StringLengthValidator validator;
    // No maximum has been set yet, so 5000 characters pass.
    checkTable(validator, {{repeated('x', 5000), Acceptable, Report::Accepted}});
    validator.mMaxLength = 140;
    checkTable(validator, {
        {"", Acceptable, Report::Accepted},
        {repeated('x', 140), Acceptable, Report::Accepted},
        {repeated('x', 141), Intermediate, Report::Rejected, "The value must consist of fewer than 140 characters."},
    });
    validator.mRequiredMessage = "Enter a description.";
    checkTable(validator, {{"", Acceptable, Report::Rejected, "Enter a description."}});
}

TEST(PortValidatorTest, MinimumAndZeroAllowed)
{
    const QString range = "Port must be within the range 1024-65535 (inclusive) or zero";
    PortValidator validator;
    validator.mMinimum = 1024;
    validator.mAllowZero = true;
    // Zero is exempt from the minimum: 0 passes while 80 is refused. A number out of range stays
    // Intermediate, as 80 may still grow into 8080. Text with a letter gets the digits message and
    // not the range.
    checkTable(validator, {
        {"0", Acceptable, Report::Accepted},
        {"80", Intermediate, Report::Rejected, range},
        {"1024", Acceptable, Report::Accepted},
        {"65535", Acceptable, Report::Accepted},
        {"70000", Intermediate, Report::Rejected, range},
        {"8a", Intermediate, Report::Rejected, "Use only digits '0'-'9'"},
        {"", Acceptable, Report::Accepted},
    });
}

// What is out of range or no number stays as typed and is refused with the reason, so the field
// never shows a value the user did not type as fit.
TEST(PortValidatorTest, Defaults)
{
    // The blank at the end belongs to the message: "or zero" would follow it if zero were allowed,
    // and the comparison is exact.
    const QString range = "Port must be within the range 1-65535 (inclusive) ";
    const QString digits = "Use only digits '0'-'9'";
    PortValidator validator;
    validator.mRequiredMessage = "Enter the server's API port number (1-65535 inclusive).";
    // The twenty-digit number does not fit in 64 bits, yet it is reported as out of range and not
    // as a non-number. Signs, blanks and digits outside ASCII fail the digit check, even where a
    // conversion to a number might take them.
    checkTable(validator, {
        {"0", Intermediate, Report::Rejected, range},
        {"1", Acceptable, Report::Accepted},
        {"65535", Acceptable, Report::Accepted},
        {"65536", Intermediate, Report::Rejected, range},
        {"99999999999999999999", Intermediate, Report::Rejected, range},
        {"-1", Intermediate, Report::Rejected, digits},
        {"+80", Intermediate, Report::Rejected, digits},
        {" 80", Intermediate, Report::Rejected, digits},
        {QString::fromUtf8("\u0668\u0660"), Intermediate, Report::Rejected, digits}, // Arabic-Indic digits
        {"", Acceptable, Report::Rejected, "Enter the server's API port number (1-65535 inclusive)."},
    });
}

TEST(HostNameValidatorTest, Table)
{
    HostNameValidator validator;
    validator.mRequiredMessage = "Enter a server host name or IP address.";
    const QString port = "Enter the port number in the Port field, not after the address";
    const QString ascii = "Host names may use only ASCII characters (letters, digits, '-' and '.')";
    // A colon is enough for the port message, even with nothing behind it. The whitespace and
    // length rows expect the same messages as NameValidator gives.
    checkTable(validator, {
        {"127.0.0.1", Acceptable, Report::Accepted},
        {"files.example", Acceptable, Report::Accepted},
        {"127.0.0.1:8886", Intermediate, Report::Rejected, port},
        {"files.example:", Intermediate, Report::Rejected, port},
        {"files.example/data", Intermediate, Report::Rejected, "Enter only the host name or IP address, without a path"},
        {QString::fromUtf8("b\u00fccher.example"), Intermediate, Report::Rejected, ascii},
        {" files.example", Invalid, Report::Rejected, "Name may not begin with whitespace"},
        {repeated('n', 254), Intermediate, Report::Rejected, "Name may not be longer than 253 characters"},
        {"", Acceptable, Report::Rejected, "Enter a server host name or IP address."},
    });
}

TEST(EmailValidatorTest, Table)
{
    EmailValidator validator;
    validator.mOtherEmails = {"taken@example.com", "mine@example.com"};
    // The current address is also in the list of others but is exempt, so an entry can keep its
    // own email.
    validator.mCurrentEmail = "mine@example.com";
    checkTable(validator, {
        {"  Ann.Lee@Example.COM ", Acceptable, Report::Accepted, {}, QString("ann.lee@example.com")},
        {"write to ann@example.com today", Acceptable, Report::Accepted},
        {"abc", Intermediate, Report::Rejected, "Email must be in the form <local-part>@<domain>"},
        {"taken@example.com", Intermediate, Report::Rejected, "Duplicate email"},
        {"Mine@example.com", Acceptable, Report::Accepted, {}, QString("mine@example.com")},
        {"   ", Acceptable, Report::Accepted, {}, QString("")},
    });
}

TEST(LocationNameValidatorTest, Table)
{
    const QString nbsp(QChar(0x00a0));
    LocationNameValidator validator;
    validator.mOtherNames = {"Studio", "Backup"};
    validator.mCurrentName = "Backup";
    // The two blanks in "my  server" become a single no-break space. Names are compared with case,
    // so "studio" may stand beside "Studio", and the current name is not its own duplicate.
    checkTable(validator, {
        {"", Acceptable, Report::Accepted},
        {repeated('n', 132), Acceptable, Report::Accepted},
        {repeated('n', 133), Intermediate, Report::Rejected, "Location name may not be longer than 132 characters"},
        {" name", Invalid, Report::Rejected, "Location name may not start with whitespace"},
        {"name ", Intermediate, Report::Rejected, "Location name may not end with whitespace"},
        {"my  server", Acceptable, Report::Accepted, {}, "my" + nbsp + "server"},
        {"Studio", Intermediate, Report::Rejected, "Another Location is using this name"},
        {"Backup", Acceptable, Report::Accepted},
        {"studio", Acceptable, Report::Accepted},
    });
}

TEST(LocationNameValidatorTest, CursorDecidesWhichTrailingBlanksGo)
{
    LocationNameValidator validator;
    // Blanks behind the cursor disappear; with the cursor after "ab" the name is complete.
    Outcome outcome = runValidate(validator, "ab   ", 2);
    EXPECT_EQ(outcome.text, "ab");
    EXPECT_EQ(outcome.state, Acceptable);
    // Blanks up to the cursor were just typed and stay.
    outcome = runValidate(validator, "ab  ", 3);
    // Of the two blanks, the one before cursor position 3 stays and the one behind it goes. The
    // blank left at the end makes the name Intermediate.
    EXPECT_EQ(outcome.text, "ab ");
    EXPECT_EQ(outcome.state, Intermediate);
    // Squeezing a run of blanks moves the cursor back with the text.
    outcome = runValidate(validator, "a   b", 4);
    EXPECT_EQ(outcome.text, QString("a") + QChar(0x00a0) + "b");
    // Three blanks shrink to one character, so the cursor in front of "b" goes from 4 to 2.
    EXPECT_EQ(outcome.cursor, 2);
}

TEST(SharedLinkValidatorTest, Table)
{
    const QString message = "The shared link format is not valid.";
    SharedLinkValidator validator;
    // The download and open links carry a token in three groups, parted by dots or dashes, in
    // either letter case. A connect link passes without a token or with any short one such as "x".
    // The scheme is compared with case, so "Velmorant" is refused.
    checkTable(validator, {
        {"", Intermediate, Report::None},
        {"velmorant://host/download?token=abcdef.ghij.klmnopq", Acceptable, Report::Accepted},
        {"velmorant://host:9000/open?token=ABCDEF-GHIJ-KLMNOP", Acceptable, Report::Accepted},
        {"velmorant://user@host/connect", Acceptable, Report::Accepted},
        {"velmorant://host/connect?token=x", Acceptable, Report::Accepted},
        {"velmorant://host/download?token=abc", Intermediate, Report::Rejected, message},
        {"velmorant://host/download", Intermediate, Report::Rejected, message},
        {"https://host/download?token=abcdef.ghij.klmnopq", Intermediate, Report::Rejected, message},
        {"Velmorant://user@host/connect", Intermediate, Report::Rejected, message},
        {"just text", Intermediate, Report::Rejected, message},
    });
}

TEST(NetSharePathValidatorTest, Table)
{
    const QString message =
        R"(Netshare name must start with "\\" and shall not contain following characters (< > : " / \ | ? * &).)";
    NetSharePathValidator validator;
    // In these literals "\\\\" is two backslashes, the bare prefix. It counts as unfinished and
    // sends no signal, while a wrong start or a forbidden character is Invalid at once.
    checkTable(validator, {
        {"", Intermediate, Report::None},
        {"\\\\", Intermediate, Report::None},
        {"\\\\host\\share", Acceptable, Report::Accepted},
        {"\\\\host\\share\\dir\\ ", Acceptable, Report::Accepted},
        {"\\\\host\\sh:are", Invalid, Report::Rejected, message},
        {"//host/share", Invalid, Report::Rejected, message},
    });
}

TEST(S3PathValidatorTest, Table)
{
    S3PathValidator validator;
    // Without the leading slash no further typing can make the path absolute, so the state is
    // Invalid.
    checkTable(validator, {
        {"", Acceptable, Report::Accepted},
        {"/bucket/dir", Acceptable, Report::Accepted},
        {"bucket", Invalid, Report::Rejected, R"(S3 path must be absolute path starting with "/".)"},
    });
}

TEST(SandboxNameValidatorTest, Table)
{
    const QString pattern = R"(Sandbox name can only contain numbers, letters, and "-" or "_" characters.)";
    SandboxNameValidator validator;
    // Blanks at the end are tolerated, but one inside the name is not. Letters must be ASCII, so
    // U+00E4 is refused.
    checkTable(validator, {
        {"", Acceptable, Report::Accepted},
        {"data_01", Acceptable, Report::Accepted},
        {"data01  ", Acceptable, Report::Accepted},
        {"data 01", Invalid, Report::Rejected, pattern},
        {"d\u00e4ta", Invalid, Report::Rejected, pattern},
    });

    zx::velmorant::SandboxMapping mapping;
    mapping.roots.emplace("media", zx::velmorant::SandboxMapping::Path("/srv/media"));
    // The validator is handed the address of the mapping, so the mapping has to exist for as long
    // as names are checked. Existing names are compared with case: "media" is taken, "Media" is
    // free.
    validator.mMapping = &mapping;
    checkTable(validator, {
        {"media", Intermediate, Report::Rejected, "Map name already exists."},
        {"Media", Acceptable, Report::Accepted},
    });
}

TEST(NetshareUsernameValidatorTest, Table)
{
    const QString message = R"(Netshare username should contain domain prefix in "domain\user" format.)";
    NetshareUsernameValidator validator;
    // Both parts are required, so "ann" and "\ann" fail, and the colon is not allowed in the
    // domain. Trailing blanks do not matter.
    checkTable(validator, {
        {"", Intermediate, Report::Rejected, message},
        {"CORP\\ann", Acceptable, Report::Accepted},
        {"CORP\\ann  ", Acceptable, Report::Accepted},
        {"ann", Intermediate, Report::Rejected, message},
        {"\\ann", Intermediate, Report::Rejected, message},
        {"CO:RP\\ann", Intermediate, Report::Rejected, message},
    });
}

TEST(CommaSeparatedExtensionsValidatorTest, Table)
{
    const QString message = "must contains comma separated extensions name, i.e. *.png";
    CommaSeparatedExtensionsValidator validator;
    // "*.*" is accepted alone but not as one item of a list. Any other item needs the "*." prefix,
    // and several blanks may follow a comma.
    checkTable(validator, {
        {"", Acceptable, Report::Accepted},
        {"*.png", Acceptable, Report::Accepted},
        {"*.png,  *.tar-gz, *.my_ext", Acceptable, Report::Accepted},
        {"*.*", Acceptable, Report::Accepted},
        {"*.png, *.*", Intermediate, Report::Rejected, message},
        {"png", Intermediate, Report::Rejected, message},
    });
}

TEST(NonEmptyValidatorTest, Table)
{
    NonEmptyValidator validator;
    // A single blank counts as content; the text is not trimmed before the check.
    checkTable(validator, {
        {"", Intermediate, Report::Rejected, "This field must not be empty."},
        {" ", Acceptable, Report::Accepted},
    });
}

TEST(CommaSeparatedPathAndExtensionsValidatorTest, Table)
{
    CommaSeparatedPathAndExtensionsValidator validator;
    checkTable(validator, {
        {"", Acceptable, Report::Accepted},
        {"*/folder1, */p1/p2/folder2, */file.txt, *.PNG", Acceptable, Report::Accepted},
        {"folder", Intermediate, Report::Rejected,
         "must contains comma separated folder name or path i.e. */folder1, */p1/p2/folder2, */file.txt, *.PNG"},
    });
}

} // namespace

/*
 * Maps a numeric key to the rich text of a tool tip and adds the shortcuts that go with it.
 * toolTipText() is the way in: it takes the body from text(), returns it unchanged when there is
 * no primary shortcut, and otherwise appends one paragraph with the keys. text() is a switch over
 * fixed English sentences, with the product and modifier names joined in from two constants. The
 * keys are bare integers that callers pass, so a number must keep its meaning: renumbering a case
 * still compiles but shows the wrong text.
 */
#include "core/values/texts/tooltiptext.h"

namespace {

// Both constants are built with the program's other static objects, so text() must not be called
// from the constructor of a static object in another file: they may still be empty then.
const QString kProduct = QStringLiteral("Velmorant");
const QString kControlKey = QStringLiteral("Ctrl");

// Returns the body for one key, without shortcuts. QStringLiteral lays fixed text out at compile
// time, so a plain case returns without allocating, while a case that joins pieces builds a new
// string on each call. Each body starts with a paragraph tag, by which Qt recognises rich text and
// wraps it in a tool tip.
QString text(int key)
{
    switch (key) {
    case 0:
        return QStringLiteral("<p>Shows the version and licensing information of this application, with links to its documentation and to support.</p>");
    // QStringLiteral accepts only a literal, so a text with the product name is cut into pieces
    // around kProduct. The spaces at the seams belong to the pieces, and a tag opened in one may
    // be closed in a later one, so edit them together.
    case 1:
        return QStringLiteral("<p>Opens the application settings.</p><p>From here you can configure the local ")
               + kProduct
               + QStringLiteral(" server, and setup email for notifications.</p>");
    case 2:
        return QStringLiteral("<p>Goes back to the previously shown folder.</p>");
    case 3:
        return QStringLiteral("<p>The path of the folder shown below.</p><p>Click a folder of the path to open it, or edit the path to go to another folder.</p>");
    case 4:
        return QStringLiteral("<p>Shows the drives and top-level folders of this Location.</p>");
    case 5:
        return QStringLiteral("<p>Goes forward to the folder shown before going back.</p>");
    case 6:
        return QStringLiteral("<p>Goes to your home folder.</p>");
    case 7:
        return QStringLiteral("<p>Refreshes the folder listing of the file browser.</p>");
    case 8:
        return QStringLiteral("<p>Shows the rightmost folder of the path.</p>");
    case 9:
        return QStringLiteral("<p>Scrolls the folder list to the left.</p>");
    case 10:
        return QStringLiteral("<p>Copies only files that are newer than the file of the same name at the destination, or that do not exist there yet.</p>");
    case 11:
        return QStringLiteral("<p>A description of this shared link, shown to the people who receive it.</p>");
    case 12:
        return QStringLiteral("<p>A description of this watch folder, to tell it apart from the others.</p>");
    // This wording asks for a unit, the form that durationPattern(true) insists on; cases 18 and
    // 19 describe an optional one. In parseDuration() "2w" is 2 * 604800 = 1209600 seconds.
    case 13:
        return QStringLiteral("<p>Specifies how long the link remains valid. Enter a number followed by m (minutes), h (hours), d (days), or w (weeks).</p>");
    case 14:
        return QStringLiteral("<p>An optional passphrase that protects the new link.</p><p>Anyone who uses the link must enter it; send it to them separately from the link.</p>");
    case 15:
        return QStringLiteral("<p>The passphrase of this link, as given by the person who shared it.</p>");
    // Cases 16 and 17 mirror each other, the remote folder here and the local one next; exchanged
    // keys would send the user to the wrong side.
    case 16:
        return QStringLiteral("<p>The folder on the remote Location that is watched and kept in step with the local folder.</p>");
    case 17:
        return QStringLiteral("<p>The folder on this computer that is kept in step with the remote folder.</p>");
    // The last sentence is true only while a bare number in this field is read as days, as
    // parseDuration() does for the default unit 'd': "5" is then 5 * 86400 = 432000 seconds.
    case 18:
        return QStringLiteral("<p>Specifies how long the watch folder remains valid. Empty indicates permanent. The duration is a number optionally followed by m (minutes), h (hours), d (days). If no units are specified, days are used.</p>");
    // Worded like case 18 but with minutes as the default, so the same "5" means 300 seconds here.
    // The two texts cannot be merged.
    case 19:
        return QStringLiteral("<p>Specifies how long it will wait to trigger transfers. The duration is a number optionally followed by m (minutes), h (hours), d (days). If no units are specified, minutes are used.</p>");
    case 20:
        return QStringLiteral("<p>Discards the changes and keeps the configuration as it was.</p>");
    case 21:
        return QStringLiteral("<p>Reverts the editor to the state it had when it was opened.</p>");
    case 22:
        return QStringLiteral("<p>Commits the changes.</p>");
    case 23:
        return QStringLiteral("<p>If enabled, the network settings of each Location are included in the exported files.</p>");
    case 24:
        return QStringLiteral("<p>Clears the list of settings files to import.</p>");
    case 25:
        return QStringLiteral("<p>The folder the settings are exported to.</p><p>One settings file is written for each Location.</p>");
    case 26:
        return QStringLiteral("<p>Exports one settings file for each Location.</p>");
    // The warning fits the way exports are protected: under the key every build shares, as
    // PrivateString describes, so that another installation can read them.
    case 27:
        return QStringLiteral("<p>If enabled, account passwords will be included in the exported files.</p><p>Anyone with access to the files can use the included passwords to send email and log into ")
               + kProduct
               + QStringLiteral(" servers.</p><p>This option should be used with caution.</p>");
    case 28:
        return QStringLiteral("<p>Chooses the settings files (.ini) to import.</p>");
    case 29:
        return QStringLiteral("<p>Copies the selected links to the clipboard.</p>");
    case 30:
        return QStringLiteral("<p>Removes the selected links.</p>");
    // Cases 31 and 32 describe the state of a link and not an action, so the choice between these
    // keys has to follow that state.
    case 31:
        return QStringLiteral("<p>This link has expired or has reached its download limit, and can no longer be used.</p>");
    case 32:
        return QStringLiteral("<p>This link can be used.</p>");
    case 33:
        return QStringLiteral("<p>Fetches the shared links from all Locations.</p>");
    case 34:
        return QStringLiteral("<p>Copies the link message to the clipboard.</p>");
    case 35:
        return QStringLiteral("<p>This is the host name, or IP address, used to connect to the ")
               + kProduct
               + QStringLiteral(" server.</p><p><b>Note:</b> IPv6 is not supported. If entering an IP address, you must use IPv4.</p>");
    // The port number is part of the sentence and comes from no constant, so a change of the
    // default port needs an edit here as well.
    case 36:
        return QStringLiteral("<p>This is the TCP port on which API commands will be sent to this ")
               + kProduct
               + QStringLiteral(" server.</p><p>The API control port is assigned by the administrator when the ")
               + kProduct
               + QStringLiteral(" server is started.</p><p>By default, ")
               + kProduct
               + QStringLiteral(" servers use port 8886 for API commands.</p>");
    // The units listed here have to agree with the patterns in ratetext: b alone is bit/s, and a
    // bare 50 means 50 Mbit/s. Non-breaking spaces make the gaps, since HTML folds runs of
    // ordinary spaces into one. Case 81 shows this text too.
    case 37:
        return QStringLiteral("<p>The rate is a number optionally followed by one of:</p><p><tt><b>b</b></tt> or <tt><b>bps&nbsp;</b></tt> &nbsp; bit/s<br/><tt><b>K</b></tt> or <tt><b>Kbps</b></tt>      &nbsp; Kbit/s<br/><tt><b>M</b></tt> or <tt><b>Mbps</b></tt>      &nbsp; Mbit/s (default)<br/><tt><b>G</b></tt> or <tt><b>Gbps</b></tt>      &nbsp; Gbit/s</p>");
    case 38:
        return QStringLiteral("<p>Connects to the selected ")
               + kProduct
               + QStringLiteral(" server. Once connected to a Location you can browse its files in the browser below.</p>");
    case 39:
        return QStringLiteral("<p>Disconnects from the selected server.</p>");
    case 40:
        return QStringLiteral("<p>Opens the Location editor to edit the selected Location.</p>");
    case 41:
        return QStringLiteral("<p>Opens the server options of the selected Location.</p>");
    case 42:
        return QStringLiteral("<p>Runs connectivity tests against the selected Location.</p>");
    case 43:
        return QStringLiteral("<p>Opens the Location editor to create a new Location.</p><p>A Location describes the network address and login for a ")
               + kProduct
               + QStringLiteral(" server. The Location also provides the initial sending rate allowed from the server, as well as a list of email recipients used for notifications of successful or failed transfers.</p><p>Each Location may be used to send and/or receive files. Multiple Locations can be created for the same ")
               + kProduct
               + QStringLiteral(" server, allowing different logins and/or email recipients for different purposes. Every Location must have a unique Name.</p>");
    // The time can be checked: 50 Mbit/s is 6.25 million bytes a second, so a file of 1e9 bytes
    // takes 160 seconds and one of 2^30 bytes about 172. If the default rate changes, the time has
    // to change with it.
    case 44:
        return QStringLiteral("<p>This is the rate controller cap setting when this Location is first registered as a receiver.</p><p>This value is specified in <em>megabits per second</em> (Mbit/sec). The default is 50 Mbit/sec. At a sustained 50 Mbit/sec, a 1G (Gigabyte) file will be copied in a little under 3 minutes.</p><p>The rate may be adjusted from the <em>Transfer Manager</em> while transfers are active.</p>");
    case 45:
        return QStringLiteral("<p>Deletes the selected Locations.</p><p>Transfers and files on the servers are not affected.</p>");
    case 46:
        return QStringLiteral("<p>Creates a copy of the selected Location.</p>");
    // The number 47 has no case, so that key falls to the default branch and gets no body.
    case 48:
        return QStringLiteral("<p>Selects the Location whose files are shown below.</p>");
    case 49:
        return QStringLiteral("<p>This is the name used to identify this Location in the ")
               + kProduct
               + QStringLiteral(" application.</p><p>Each Location must have a unique name.</p>");
    case 50:
        return QStringLiteral("<p>The password used to login to this ")
               + kProduct
               + QStringLiteral(" server.</p>");
    case 51:
        return QStringLiteral("<p>The username used to login to this ")
               + kProduct
               + QStringLiteral(" server.</p>");
    case 52:
        return QStringLiteral("<p>If enabled, connects only to servers whose identity can be verified.</p><p>A server whose certificate does not match is refused.</p>");
    case 53:
        return QStringLiteral("<p>Sets the identity (certificate) that this server must present.</p>");
    case 54:
        return QStringLiteral("<p>Shows the <em>Links</em> panel, where you manage shared download and upload links.</p>");
    case 55:
        return QStringLiteral("<p>Shows the <em>Locations</em> panel, where you browse Locations and send files between them.</p>");
    case 56:
        return QStringLiteral("<p>Click on the <em>")
               + kProduct
               + QStringLiteral(" Logo</em> to go back to the Welcome page.</p><p>From here you can send files, manage transfers, or paste a shared link.</p>");
    case 57:
        return QStringLiteral("<p>Shows the <em>Transfers</em> panel, where you follow and control transfers.</p>");
    case 58:
        return QStringLiteral("<p>Keeps the modification time of the source files on the copies.</p>");
    case 59:
        return QStringLiteral("<p>Closes the window and keeps the list of dropped files for later.</p>");
    // The list of modifier keys is repeated word for word in case 65, so an edit to one belongs in
    // both. Only this text points to the application settings. The list items have no end tags,
    // which HTML allows.
    case 60:
        return QStringLiteral("<p>Start the transfer immediately after items are dropped into a Location's file browser instead of showing the transfer preview and confirmation window.</p><p>This option can also be set from the application settings.</p><p>This behaviour can be changed on-the-fly before dropping files:</p><ul><li><b>Shift + drop items</b>: Show the transfer preview.<li><b>")
               + kControlKey
               + QStringLiteral(" + drop items</b>: Start the transfer immediately.</ul>");
    case 61:
        return QStringLiteral("<p>Shows the menu bar.</p>");
    case 62:
        return QStringLiteral("<p>Shows the welcome page when the application starts.</p>");
    case 63:
        return QStringLiteral("<p>The file driver of the back end.</p><p><em>Memory map</em> maps files into memory; <em>raw</em> reads and writes them directly.</p>");
    case 64:
        return QStringLiteral("<p>The <em>Receive UDP Port</em> is used by the Local (embedded) server in order to receive files from a remote Location.</p><p>It may be necessary to specify this port to allow the remote ")
               + kProduct
               + QStringLiteral(" server through your firewall.</p><p>For internal networks, or permissive firewalls, you can set this to 0 and ")
               + kProduct
               + QStringLiteral(" will choose a random available port.</p><p><b>Note:</b> After changing the <em>Receive UDP Port</em> it is necessary to restart the ")
               + kProduct
               + QStringLiteral(" application.</p>");
    case 65:
        return QStringLiteral("<p>Start a transfer immediately after items are dropped into a Location's file browser. The transfer summary and confirmation window will not be shown.</p><p>This behaviour can be changed on-the-fly before dropping files:</p><ul><li><b>Shift + drop items</b>: Show the transfer preview.<li><b>")
               + kControlKey
               + QStringLiteral(" + drop items</b>: Start the transfer immediately.</ul>");
    case 66:
        return QStringLiteral("<p>Prevents the computer from going to sleep while the application is idle.</p>");
    case 67:
        return QStringLiteral("<p>When enabled, usage statistics will be sent to Quorvel Inc. to assist in the improvement of the product.</p><p>This data does not contain personally identifying information, and is not shared with third parties.</p>");
    // Cases 68 and 69 are the sender's and the receiver's half of the same kind of test. Like case
    // 70 they say that the setting is not saved, so storing it between sessions would make the
    // texts false.
    case 68:
        return QStringLiteral("<p>Suppresses file reads on the sender. Generated data is sent instead, which tests the network without the disks.</p><p>This setting only applies for new transfers, and is not saved across sessions.</p>");
    case 69:
        return QStringLiteral("<p>Suppresses file writes on the receiver. Received data is discarded, which tests the network without the disks.</p><p>This setting only applies for new transfers, and is not saved across sessions.</p>");
    case 70:
        return QStringLiteral("<p>Suppress checkpoints on the sender. Checkpoints are used to recover partially completed transfers following a server disconnection. For reliable connections, disabling checkpoints can improve the performance of transfers by reducing file I/O.</p><p>Note that checkpoints are always disabled for transfers where the sender or the receiver is the Local server in this client.</p><p>This setting only applies for new transfers (not ongoing transfers), and is not saved across sessions.</p>");
    case 71:
        return QStringLiteral("<p>Writes a separate server log for each session.</p>");
    case 72:
        return QStringLiteral("<p>Skips files that cannot be read or written, instead of failing the transfer.</p>");
    case 73:
        return QStringLiteral("<p>The policy for symbolic links: whether they are followed, copied as links or skipped.</p>");
    case 74:
        return QStringLiteral("<p>Deletes the selected transfers.</p>");
    case 75:
        return QStringLiteral("<p>Shows the files of the transfer.</p>");
    case 76:
        return QStringLiteral("<p>Bytes transferred, send rate, throughput and retransmit percentage of the transfer over time.</p>");
    case 77:
        return QStringLiteral("<p>File read rate and network send rate of the transfer over time.</p>");
    case 78:
        return QStringLiteral("<p>Shows the event log of the transfer.</p>");
    // The five levels, their order and the default are written out in the sentence, so a renamed,
    // added or moved level needs an edit here.
    case 79:
        return QStringLiteral("<p>Urgency decides which transfers are sent first: more urgent transfers go ahead of less urgent ones, and transfers of equal urgency are sent in the order they were requested.</p><p>From most to least urgent: Critical, High, Medium, Low, Idle. The default is Medium.</p>");
    case 80:
        return QStringLiteral("<p>Resumes the selected transfers.</p>");
    // Calls text() again for the unit list and sets it between paragraphs of its own, so a change
    // to case 37 shows here too. The recursion ends after one step, since case 37 returns a plain
    // literal. In ratetext "auto" is read as the rate -1.
    case 81:
        return QStringLiteral("<p><em>Send Rate</em> sets the rate controller's maximum send rate cap for this transfer's server. The rate cap is subject to link speeds, and server policy.</p><p>The rate can only be changed for <em>active</em> transfers.</p>")
               + text(37)
               + QStringLiteral("<p><i><b>auto</b></i> can also be specified. The rate will be managed automatically.<p>");
    case 82:
        return QStringLiteral("<p>Shows the summary of the transfer.</p>");
    case 83:
        return QStringLiteral("<p>Suspends the selected transfers.</p><p>A suspended transfer keeps its progress and can be resumed.</p>");
    case 84:
        return QStringLiteral("<p>Shows the metadata of the transfer.</p>");
    case 85:
        return QStringLiteral("<p>Transfers the files one by one instead of all at once.</p>");
    // An unknown key gives a null string and no message, so a mistyped key shows up as a missing
    // tool tip, or as a bare shortcut line if a shortcut was passed.
    default:
        return {};
    }
}

} // namespace

QString toolTipText(int key, const QKeySequence& primary, const QKeySequence& secondary)
{
    QString result = text(key);
    // The secondary shortcut is ignored without a primary one, so a lone shortcut has to be passed
    // as primary.
    if (primary.isEmpty())
        return result;
    // Carries its own leading comma, so that a single shortcut has nothing trailing behind it.
    QString second;
    if (!secondary.isEmpty())
        second = QStringLiteral(", %1").arg(secondary.toString(QKeySequence::NativeText));
    // second also decides the plural: Ctrl+R with F5 reads "keys: Ctrl+R, F5", and Ctrl+R alone
    // reads "key: Ctrl+R". All three values go into one arg() call, which fills the places in a
    // single pass, so a percent sign in a shortcut is not taken for a place.
    result += QStringLiteral("<p>key%1: %2%3</p>")
                  .arg(second.isEmpty() ? QString() : QStringLiteral("s"),
                       primary.toString(QKeySequence::NativeText), second);
    return result;
}

// SPDX-License-Identifier: MIT
#include "services/samplenotesloader.h"

#include "services/serviceslog.h"
#include "storage/database.h"
#include "storage/note.h"
#include "storage/noterepository.h"
#include "storage/notestore.h"
#include "storage/preferencesrepository.h"
#include "storage/uuidgenerator.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>

namespace {

// The preference that marks the welcome notes as done. It is read with a default of false, so a
// store that lacks it counts as a first run. Once it is stored as true, the welcome notes are
// never inserted again.
const QString HasSeenWelcomeKey = QStringLiteral("has_seen_welcome");

// One entry of the sample table. Its Markdown is turned into a Delta body only when
// loadSampleNotes runs.
struct SampleNote
{
    // Whole days subtracted from the current UTC time before the random hour offset is applied; 0
    // means today.
    int daysAgo;
    // This text goes through markdownToDelta, so only the dialect that function handles is
    // formatted here.
    const char *markdown; // UTF-8
};

// Newest first; the entries lie at least a day apart.
const SampleNote SampleNotes[] = {
    {0, "## Things to Remember\n"
        "- Renew the car registration before the end of the month\n"
        "- Call the dentist to move the Thursday appointment\n"
        "- The guest Wi-Fi password is on the fridge\n"
        "- Pick up the dry cleaning on the way home\n"
        "\n"
        "Keywords to find this note again:\n"
        "errands, reminders, appointments, home\n"},

    {1, "## Weekly Team Sync - Project Atlas\n"
        "**Date:** Monday, 10:00\n"
        "**Attendees:** Maya, Jonas, Priya, Tom\n"
        "\n"
        "### Agenda\n"
        "- Review of last week's milestones\n"
        "- Feedback from the beta testers\n"
        "- Release planning\n"
        "\n"
        "### Notes\n"
        "- The new onboarding flow is finished and in review\n"
        "- Testers asked for faster search in large notebooks\n"
        "- The design refresh slips by one week\n"
        "\n"
        "### Decisions\n"
        "- Send the beta to the second group of testers on Friday\n"
        "- Keep the old export format for one more release\n"
        "\n"
        "### Action Items\n"
        "- [ ] Maya: write the first draft of the release notes\n"
        "- [ ] Jonas: measure search on the large test notebook\n"
        "- [ ] Priya: schedule the next round of user interviews\n"},

    {2, "## Weekly Journal - Friday Check-In\n"
        "This week felt busy but steady. Getting back into a morning routine made a "
        "**real difference** to how the days went.\n"
        "\n"
        "Work was quieter than expected, which left room to clear out old email and "
        "plan the next few weeks.\n"
        "\n"
        "What went well:\n"
        "- Three early runs before work\n"
        "- Finished the first draft of the garden plan\n"
        "- Called Grandma on Sunday\n"
        "\n"
        "What to improve:\n"
        "- Less time on the phone after dinner\n"
        "- Plan the meals before the weekend\n"
        "- Go to bed before eleven\n"
        "\n"
        "Next week the goal is simple: keep the routine going.\n"},

    {8, "## Clipped Article - New Noise-Canceling Headphones Reviewed\n"
        "**Source:** Tech Weekly\n"
        "**Date:** Last Tuesday\n"
        "\n"
        "The reviewers called the new model **the quietest pair they have tested**, "
        "with a battery that lasts a full week of commuting.\n"
        "\n"
        "Highlights:\n"
        "- Noise canceling that copes with trains and open offices\n"
        "- Around 30 hours of battery life\n"
        "- Lighter than the previous generation\n"
        "\n"
        "Verdict:\n"
        "A strong choice for frequent travelers, though the case is still bulky.\n"},

    {14, "## Gadget Notes - Portable E-Ink Tablet\n"
         "**Pros**\n"
         "- Easy on the eyes for long reading sessions\n"
         "- The battery lasts for weeks\n"
         "- Handwriting feels close to paper\n"
         "\n"
         "**Cons**\n"
         "- Slow to refresh when scrolling\n"
         "- No color screen\n"
         "- Expensive for what it does\n"
         "\n"
         "**Thoughts**\n"
         "Great for reading and sketching ideas, less so for anything fast. Worth it when "
         "most of the day is spent with documents.\n"
         "\n"
         "Before buying:\n"
         "- Try one in a store\n"
         "- Compare the note-taking apps it supports\n"},

    {21, "## Dinner Recipe - Sheet Pan Lemon Chicken\n"
         "**Servings:** 4\n"
         "**Preparation time:** 15 minutes\n"
         "**Cooking time:** 40 minutes\n"
         "\n"
         "### Ingredients\n"
         "- 8 chicken thighs\n"
         "- 2 lemons, sliced\n"
         "- 500 g small potatoes, halved\n"
         "- 1 red onion, cut into wedges\n"
         "- 3 tablespoons olive oil\n"
         "- Salt, pepper and dried oregano\n"
         "\n"
         "### Instructions\n"
         "1. Heat the oven to 220 \xc2\xb0"
         "C.\n"
         "2. Toss the potatoes and onion with half of the oil on a sheet pan.\n"
         "3. Rub the chicken with the rest of the oil, salt, pepper and oregano.\n"
         "4. Lay the chicken and the lemon slices over the vegetables.\n"
         "5. Roast for 40 minutes, until the skin is golden.\n"
         "6. Let it rest for 5 minutes before serving.\n"
         "\n"
         "### Notes\n"
         "- Works with drumsticks too; add 10 minutes\n"
         "- Leftovers keep for three days in the fridge\n"},

    {28, "## Book Draft - Chapter 4: The Cost of Convenience\n"
         "Every tool that saves us time asks for something in return. Usually it is "
         "**attention**, paid in amounts so small that we hardly notice.\n"
         "\n"
         "We tell ourselves that *faster* is always *better*, but the trade is rarely "
         "that simple.\n"
         "\n"
         "Points to develop:\n"
         "- The hidden cost of free services\n"
         "- How habits form around default settings\n"
         "- What we lose when nothing takes effort\n"
         "\n"
         "A quote to open the chapter:\n"
         "> \"We shape our tools, and thereafter our tools shape us.\"\n"},
};

// One welcome note. Its body is already Delta JSON and is stored as it stands, with no conversion.
struct WelcomeNote
{
    // Milliseconds added to the shared start time. The entries at 0, 100 and 200 give three
    // distinct update times.
    int offsetMs;
    // This is stored directly as the note body, so it must already be a valid Delta op array that
    // ends with a line break.
    const char *body; // compact Delta JSON, UTF-8
};

// Oldest first: 100 ms apart, so that "Welcome to Zentrio Notes" is the
// newest and heads every list ordered by update time.
const WelcomeNote WelcomeNotes[] = {
    {0,
     R"([{"insert":"Trip Packing List"},{"attributes":{"header":1},"insert":"\n"},)"
     R"({"insert":"\n"},)"
     R"({"attributes":{"bold":true},"insert":"Essentials"},{"insert":"\n"},)"
     R"({"insert":"Passport and tickets"},{"attributes":{"list":"checked"},"insert":"\n"},)"
     R"({"insert":"Phone charger"},{"attributes":{"list":"checked"},"insert":"\n"},)"
     R"({"insert":"Wallet and cards"},{"attributes":{"list":"checked"},"insert":"\n"},)"
     R"({"insert":"Travel adapter"},{"attributes":{"list":"unchecked"},"insert":"\n"},)"
     R"({"attributes":{"bold":true},"insert":"Clothing"},{"insert":"\n"},)"
     R"({"insert":"Rain jacket"},{"attributes":{"list":"checked"},"insert":"\n"},)"
     R"({"insert":"Walking shoes"},{"attributes":{"list":"unchecked"},"insert":"\n"},)"
     R"({"insert":"Two warm sweaters"},{"attributes":{"list":"unchecked"},"insert":"\n"},)"
     R"({"insert":"Swimsuit"},{"attributes":{"list":"unchecked"},"insert":"\n"},)"
     R"({"attributes":{"bold":true},"insert":"Toiletries"},{"insert":"\n"},)"
     R"({"insert":"Toothbrush and toothpaste"},{"attributes":{"list":"unchecked"},"insert":"\n"},)"
     R"({"insert":"Sunscreen"},{"attributes":{"list":"unchecked"},"insert":"\n"},)"
     R"({"insert":"Medication"},{"attributes":{"list":"unchecked"},"insert":"\n"},)"
     R"({"insert":"\n"},)"
     R"({"insert":"Every checklist item also shows up in the To-Dos view, )"
     R"(gathered from all your notes."},{"insert":"\n"}])"},

    {100, R"([{"insert":"Getting Started"},{"attributes":{"header":1},"insert":"\n"},)"
          R"({"insert":"\n"},)"
          R"({"attributes":{"bold":true},"insert":"Just Type"},{"insert":"\n"},)"
          R"({"insert":"Start writing. Your note is saved a moment after you stop typing."},)"
          R"({"insert":"\n"},{"insert":"\n"},)"
          R"({"attributes":{"bold":true},"insert":"Instant Search"},{"insert":"\n"},)"
          R"({"insert":"Results appear as you type in the search field. Try searching for )"
          R"(\"started\" to find this note."},{"insert":"\n"},{"insert":"\n"},)"
          R"({"attributes":{"bold":true},"insert":"Rich Text"},{"insert":"\n"},)"
          R"({"insert":"Make words "},{"attributes":{"bold":true},"insert":"bold"},)"
          R"({"insert":" or "},{"attributes":{"italic":true},"insert":"italic"},)"
          R"({"insert":", and add headings, lists, checklists and tables from the toolbar."},)"
          R"({"insert":"\n"},{"insert":"\n"},)"
          R"({"attributes":{"bold":true},"insert":"Notebooks"},{"insert":"\n"},)"
          R"({"insert":"Group related notes into notebooks in the sidebar, or leave them )"
          R"(unorganized."},{"insert":"\n"},{"insert":"\n"},)"
          R"({"attributes":{"bold":true},"insert":"Attachments"},{"insert":"\n"},)"
          R"({"insert":"Drop images and files into a note to keep them with it."},)"
          R"({"insert":"\n"},{"insert":"\n"},)"
          R"({"attributes":{"bold":true},"insert":"Offline First"},{"insert":"\n"},)"
          R"({"insert":"Everything is stored on this computer and works without a )"
          R"(connection. Sign in to sync your notes across devices."},)"
          R"({"insert":"\n"},{"insert":"\n"},)"
          R"({"attributes":{"bold":true},"insert":"Export"},{"insert":"\n"},)"
          R"({"insert":"Save any note as Markdown, HTML or PDF."},)"
          R"({"insert":"\n"},{"insert":"\n"},)"
          R"({"insert":{"divider":true}},{"insert":"\n"},)"
          R"({"insert":"Happy writing!"},{"insert":"\n"}])"},

    {200, R"([{"insert":"Welcome to Zentrio Notes"},{"attributes":{"header":1},"insert":"\n"},)"
          R"({"insert":"\n"},)"
          R"({"insert":"Capture as fast as paper. Find it faster."},{"insert":"\n"},)"
          R"({"insert":"\n"},)"
          R"({"insert":"A quiet place for quick thoughts, lists and longer writing, every )"
          R"(word searchable the moment you type it."},{"insert":"\n"},)"
          R"({"insert":"\n"},)"
          R"({"attributes":{"bold":true},"insert":"Try it now"},)"
          R"({"insert":": search for \"welcome\" and this note comes right back."},)"
          R"({"insert":"\n"},)"
          R"({"insert":"\n"},)"
          R"({"insert":"When you no longer need this note, delete it. Your own notes )"
          R"(stay as they are."},{"insert":"\n"}])"},
};

/// The line format of one line of the dialect, and how many characters mark it.
struct LinePrefix
{
    // The marker is matched only at the very start of a line, and that many characters are
    // removed.
    const char *prefix;
    // The name of the Delta line attribute, such as "header", "list" or "blockquote".
    const char *attribute;
    // The attribute's value: a heading level (1 to 3), a list kind, or true for a quote.
    QJsonValue value;
};

// Only the flags that are set appear in the object. appendRun calls this only when at least one
// flag is set, so an empty attributes object is never attached.
QJsonObject inlineAttributes(bool bold, bool italic)
{
    QJsonObject attributes;
    if (bold)
        attributes.insert(QStringLiteral("bold"), true);
    if (italic)
        attributes.insert(QStringLiteral("italic"), true);
    return attributes;
}

// Empty runs are skipped. Markers that sit next to each other, or at the start or end of a line,
// therefore add no empty insert ops.
void appendRun(QJsonArray &ops, const QString &run, bool bold, bool italic)
{
    if (run.isEmpty())
        return;
    QJsonObject op{{QStringLiteral("insert"), run}};
    if (bold || italic)
        op.insert(QStringLiteral("attributes"), inlineAttributes(bold, italic));
    ops.append(op);
}

/// Removes the line's marker from `line` and gives its line attributes.
QJsonObject takeLineFormat(QString &line)
{
    // The first match wins, so the checklist markers must come before "- ". For example, "- [ ]
    // Maya: ..." also starts with "- " and would become a bullet whose text begins "[ ] ".
    static const LinePrefix prefixes[] = {
        {"### ", "header", 3},
        {"## ", "header", 2},
        {"# ", "header", 1},
        {"- [ ] ", "list", QStringLiteral("unchecked")},
        {"- [x] ", "list", QStringLiteral("checked")},
        {"- [X] ", "list", QStringLiteral("checked")},
        {"- ", "list", QStringLiteral("bullet")},
        {"* ", "list", QStringLiteral("bullet")},
        {"> ", "blockquote", true},
    };
    // A line takes at most one marker. For "- **x**", only "- " is removed, and the asterisks are
    // left for the inline pass.
    for (const LinePrefix &entry : prefixes) {
        const QLatin1String prefix(entry.prefix);
        if (line.startsWith(prefix)) {
            line.remove(0, prefix.size());
            // For "## Weekly Team Sync", the line becomes "Weekly Team Sync" and this returns
            // {"header":2}.
            return QJsonObject{{QLatin1String(entry.attribute), entry.value}};
        }
    }

    // Leading blanks are allowed, and at least one blank must follow the dot. For example, "1.
    // Heat the oven..." matches, but "1.5 kg" does not.
    static const QRegularExpression orderedItem(QStringLiteral("^\\s*(\\d+)\\.\\s+(.*)$"));
    const QRegularExpressionMatch match = orderedItem.match(line);
    if (match.hasMatch()) {
        // The digits are dropped. Delta numbers ordered items itself, so "3." after "1." is still
        // rendered as the next number in the list.
        line = match.captured(2);
        return QJsonObject{{QStringLiteral("list"), QStringLiteral("ordered")}};
    }
    // A plain paragraph gets no line attributes, so its closing newline op carries none.
    return QJsonObject();
}

Note newSampleNote(const QString &body, const QDateTime &time, SyncStatus status)
{
    Note note;
    note.id = UuidGenerator::create();
    note.isSample = true;
    note.body = body;
    note.createdAt = time;
    note.updatedAt = time;
    note.modifiedAt = time;
    note.syncStatus = status;
    return note;
}

} // namespace

QString SampleNotesLoader::markdownToDelta(const QString &markdown)
{
    // Every line break starts a new note line. An empty input leaves no lines and gives "[]".
    QStringList lines = markdown.split(QLatin1Char('\n'));
    // A final line break adds no empty line.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();

    QJsonArray ops;
    // Each line is taken by value because takeLineFormat removes the marker from it.
    for (QString line : std::as_const(lines)) {
        const QJsonObject lineAttributes = takeLineFormat(line);

        // "**" switches bold, a single "*" italics; the markers are dropped and
        // an unclosed one formats the rest of its line only.
        bool bold = false;
        // Both flags start false for every line, so formatting never carries over into the next
        // line.
        bool italic = false;
        QString run;
        // A worked case: "**Date:** Monday" gives a bold "Date:" op, then a plain " Monday" op.
        // The opening "**" adds nothing, because its run is still empty.
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (line.at(i) != QLatin1Char('*')) {
                run.append(line.at(i));
                continue;
            }
            appendRun(ops, run, bold, italic);
            run.clear();
            // The bounds check stops reading past the end when a line ends in a single "*". That
            // asterisk only switches italics, with nothing left to format.
            if (i + 1 < line.size() && line.at(i + 1) == QLatin1Char('*')) {
                bold = !bold;
                ++i;
            } else {
                italic = !italic;
            }
        }
        // This flushes the text after the last marker. If a marker was left open, the flag still
        // applies here, which is how an unclosed marker formats the rest of its line.
        appendRun(ops, run, bold, italic);

        // Delta keeps a line's format on its closing newline op, not on the text. Each note line
        // therefore ends with one "\n" op that holds the attributes from takeLineFormat.
        QJsonObject lineEnd{{QStringLiteral("insert"), QStringLiteral("\n")}};
        if (!lineAttributes.isEmpty())
            lineEnd.insert(QStringLiteral("attributes"), lineAttributes);
        ops.append(lineEnd);
    }
    // Compact JSON keeps the body on one line, in the same form as the welcome note bodies.
    return QString::fromUtf8(QJsonDocument(ops).toJson(QJsonDocument::Compact));
}

int SampleNotesLoader::loadSampleNotes(NoteStore *store)
{
    // Without a store or its note repository, nothing is inserted and the count is 0.
    if (!store || !store->notes())
        return 0;

    // One timestamp is used for all seven notes. Each note's date is measured back from it.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    int inserted = 0;
    for (const SampleNote &sample : SampleNotes) {
        // Less than half a day of jitter keeps the notes in the table's order.
        const int hours = QRandomGenerator::global()->bounded(12);
        // A worked case: the note from 1 day ago with 11 hours of jitter lands 35 hours back. The
        // next note, from 2 days ago with 0 hours, lands 48 hours back, so it is still older.
        const QDateTime time = now.addDays(-sample.daysAgo).addSecs(-3600 * hours);
        // Pending, so that a signed-in user's next sync uploads them.
        const Note note = newSampleNote(markdownToDelta(QString::fromUtf8(sample.markdown)), time,
                                        SyncStatus::Pending);
        // A failed insert is only left out of the count. The remaining notes are still tried.
        if (store->notes()->insert(note))
            ++inserted;
    }
    return inserted;
}

void SampleNotesLoader::insertWelcomeNotesIfFirstRun(NoteStore *store)
{
    // Preferences are needed as well here, because the flag decides whether to insert and is
    // written together with the notes.
    if (!store || !store->preferences() || !store->notes())
        return;
    // The check runs before any note is built, so a later start does no work.
    if (store->preferences()->getBool(HasSeenWelcomeKey, false))
        return;

    // One shared base time is used, so the offsets alone fix the order of the three notes.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The notes are collected first so that insertAll can store them in a single call inside the
    // transaction.
    QList<Note> welcomeNotes;
    for (const WelcomeNote &welcome : WelcomeNotes) {
        // Synced: the welcome notes stay on this computer and are never uploaded.
        welcomeNotes.append(newSampleNote(QString::fromUtf8(welcome.body),
                                          now.addMSecs(welcome.offsetMs), SyncStatus::Synced));
    }

    // The notes and the flag are one transaction: a start that ends half-way (killed, a
    // full disk) keeps neither, and the next start inserts the notes once.
    NoteRepository *notes = store->notes();
    Database *database = notes->database();
    // If no transaction can be opened, nothing has been written and the flag is still false. The
    // next call therefore tries again.
    if (!database->transaction()) {
        qCWarning(lcServices) << "welcome notes: no transaction, left for the next start";
        return;
    }
    // Announced once they are kept.
    const bool stored = !notes->insertAll(welcomeNotes).contains(false) &&
                        store->preferences()->setBool(HasSeenWelcomeKey, true);
    // A failed commit is also rolled back. This way neither the notes nor the flag are kept, and
    // the next start retries.
    if (!stored || !database->commit()) {
        database->rollback();
        qCWarning(lcServices) << "welcome notes could not be stored, left for the next start";
    }
}

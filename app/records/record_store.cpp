/*
 * Appends a run's lines to the card and falls back to a pending file of the same relative name.
 * Append first moves lines already pending, so the card's copy grows in sequence; only when the
 * move and the card write both succeed is the pending file left out. Moving and reading both merge
 * the two copies by sequence number, which makes an overlap after an interrupted move harmless.
 * card_ keeps the last outcome for the status.
 */
#include "app/records/record_store.h"

#include "app/records/record_file.h"
#include "platform/platform.h"

#include <cerrno>
#include <unistd.h>

namespace
{

// "2024-05/X.jsonl" gives "2024-05"; a name without a slash gives an empty text.
std::string Folder(const std::string &relative)
{
    const size_t slash = relative.find('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

// Puts back the line feeds that ReadRecordFile took off; the lines are otherwise unchanged, so
// their CRCs still fit.
std::string Joined(const std::vector<std::string> &lines, size_t from)
{
    std::string text;
    for (size_t i = from; i < lines.size(); i++)
        text += lines[i] + "\n";
    return text;
}

} // namespace

std::vector<std::string> RecordFilesBelow(const std::string &folder)
{
    std::vector<std::string> files;
    std::vector<std::string> months;
    if (ListRecordFolder(folder, months) != 0)
        return files;
    for (const std::string &month : months) {
        std::vector<std::string> names;
        // An entry that is not a folder cannot be listed and is passed over.
        if (ListRecordFolder(folder + "/" + month, names) != 0)
            continue;
        for (const std::string &name : names)
            files.push_back(month + "/" + name);
    }
    return files;
}

void RecordStore::NoteCard(int error)
{
    switch (error) {
    case 0:
        card_ = CardState::Ok;
        break;
    case ENOENT:
    case ENOTDIR:
        card_ = CardState::Absent;
        break;
    case EROFS:
    case EACCES:
    case EPERM:
        card_ = CardState::ReadOnly;
        break;
    case ENOSPC:
    case EDQUOT:
        card_ = CardState::Full;
        break;
    default:
        card_ = CardState::Failing;
        break;
    }
}

// Cuts everything after the last good line, and writes nothing when the file is good to its end. A
// missing file comes back as ENOENT, which the callers that go on to append treat as an empty
// file.
int RecordStore::MendTail(const std::string &path, off_t &good_length)
{
    RecordFileLines file;
    const int error = ReadRecordFile(path, file);
    good_length = file.good_length;
    if (error != 0 || file.length == file.good_length)
        return error;
    return TruncateRecordFile(path, file.good_length);
}

int RecordStore::AppendToCard(const std::string &relative, const std::string &lines)
{
    if (plat_access(paths_.card.c_str(), F_OK) != 0)
        return ENOENT;
    int error = MakeRecordFolders(paths_.card, paths_.card_records + "/" + Folder(relative));
    if (error == 0)
        error = AppendRecordFile(paths_.card_records + "/" + relative, lines);
    return error;
}

int RecordStore::MoveToCard(const std::string &relative)
{
    const std::string pending_path = paths_.pending + "/" + relative;
    const std::string card_path = paths_.card_records + "/" + relative;
    RecordFileLines pending;
    int error = ReadRecordFile(pending_path, pending);
    // No pending file means nothing to move, which is success.
    if (error != 0)
        return error == ENOENT ? 0 : error;
    if (plat_access(paths_.card.c_str(), F_OK) != 0)
        return ENOENT;
    error = MakeRecordFolders(paths_.card, paths_.card_records + "/" + Folder(relative));
    off_t good_length = 0;
    if (error == 0) {
        // Mended before the append, since lines written behind a torn one would be out of reach
        // for ReadRecordFile.
        error = MendTail(card_path, good_length);
        error = error == ENOENT ? 0 : error;
    }
    if (error != 0)
        return error;
    RecordFileLines card;
    ReadRecordFile(card_path, card);
    // The card's copy may already hold a part of the pending lines: a move
    // cut short before the pending file went.
    const int64_t last = card.checks.empty() ? -1 : card.checks.back().seq;
    size_t from = 0;
    while (from < pending.checks.size() && pending.checks[from].seq <= last)
        from++;
    if (from < pending.lines.size() && pending.checks[from].seq == last + 1)
        error = AppendRecordFile(card_path, Joined(pending.lines, from));
    else if (from < pending.lines.size())
        return EILSEQ; // a gap: keep the pending file for someone to look at
    if (error != 0)
        return error;
    // Only after the append was fsynced. A stop between the two leaves both copies, and the next
    // move skips the lines the card has.
    return RemoveRecordFile(pending_path);
}

int RecordStore::Append(const std::string &relative, const std::string &lines)
{
    const std::string pending_path = paths_.pending + "/" + relative;
    struct stat st {
    };
    int card_error = 0;
    // Older lines go first. If they cannot be moved, the card is not tried for the new ones, which
    // then join them in the pending file.
    if (plat_stat(pending_path.c_str(), &st) == 0)
        card_error = MoveToCard(relative);
    if (card_error == 0)
        card_error = AppendToCard(relative, lines);
    // EILSEQ tells of a gap between the two copies, not of the card, so the card's state stays as
    // it was.
    if (card_error != EILSEQ)
        NoteCard(card_error);
    if (card_error == 0)
        return 0;
    // The card's copy may now end in a torn line; the move mends it.
    int error =
        MakeRecordFolders(ParentFolder(paths_.pending), paths_.pending + "/" + Folder(relative));
    if (error == 0) {
        off_t good_length = 0;
        error = MendTail(pending_path, good_length);
        error = error == ENOENT ? 0 : error;
    }
    // A card write that failed late, at its fsync for instance, may have left these lines there
    // too; their sequence numbers let a move or ReadRun count them once.
    if (error == 0)
        error = AppendRecordFile(pending_path, lines);
    return error;
}

int RecordStore::ReadRun(const std::string &relative, std::vector<std::string> &lines, bool mend)
{
    lines.clear();
    const std::string card_path = paths_.card_records + "/" + relative;
    const std::string pending_path = paths_.pending + "/" + relative;
    off_t good_length = 0;
    if (mend) {
        MendTail(card_path, good_length);
        MendTail(pending_path, good_length);
    }
    RecordFileLines card, pending;
    const int card_error = ReadRecordFile(card_path, card);
    const int pending_error = ReadRecordFile(pending_path, pending);
    // One readable copy is enough; with neither, the card's error is the one reported.
    if (card_error != 0 && pending_error != 0)
        return card_error;
    lines = card.lines;
    int64_t last = card.checks.empty() ? -1 : card.checks.back().seq;
    // Takes only the line that continues the sequence: lines the card already has are skipped, and
    // so is everything behind a gap.
    for (size_t i = 0; i < pending.lines.size(); i++) {
        if (pending.checks[i].seq != last + 1)
            continue;
        lines.push_back(pending.lines[i]);
        last++;
    }
    return 0;
}

// Only presence is looked at: ReadOnly, Full and Failing stay while the card is there, until a
// write brings a new result.
void RecordStore::LookAtCard()
{
    const bool present = plat_access(paths_.card.c_str(), F_OK) == 0;
    if (!present)
        card_ = CardState::Absent;
    else if (card_ == CardState::Absent)
        card_ = CardState::Ok;
}

// Results are ignored, as a run often has only one of the two files.
void RecordStore::RemoveRun(const std::string &relative)
{
    RemoveRecordFile(paths_.card_records + "/" + relative);
    RemoveRecordFile(paths_.pending + "/" + relative);
}

bool RecordStore::HasPending()
{
    return !RecordFilesBelow(paths_.pending).empty();
}

void RecordStore::MovePending()
{
    for (const std::string &relative : RecordFilesBelow(paths_.pending)) {
        const int error = MoveToCard(relative);
        // A gap concerns one run, so the loop goes on to the next; another error ends the pass and
        // leaves the remaining files pending for a later call.
        if (error != EILSEQ)
            NoteCard(error);
        if (error != 0 && error != EILSEQ)
            return;
    }
}

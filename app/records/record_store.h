// Where a run's lines go: its file on the SD card, or, while the card is
// absent, write-protected or full, the same file in the instrument's own
// storage, whose lines are moved to the card once it takes them again.
// A line is on the card or in the pending file, or both for a moment
// during a move; the card's copy is completed by sequence number before a
// pending file goes, so no line is lost or written twice.
#pragma once

#include <string>
#include <vector>

enum class CardState { Ok, Absent, ReadOnly, Full, Failing };

struct RecordStorePaths {
    std::string card = "/mnt/sdcard";
    std::string card_records = "/mnt/sdcard/fct-records";
    std::string pending = "/app/fct/records-pending";
};

class RecordStore
{
  public:
    explicit RecordStore(RecordStorePaths paths = {}) : paths_(std::move(paths)) {}

    // Appends sealed lines to the run file `relative` ("YYYY-MM/NAME.jsonl"):
    // on the card when it takes them, after the run's pending lines; in the
    // pending file otherwise. 0 when the lines are durable somewhere.
    int Append(const std::string &relative, const std::string &lines);

    // The good lines of a run, wherever they are: the card's, then those of
    // the pending file that follow them. Cuts a torn tail off both files
    // when `mend` is set.
    int ReadRun(const std::string &relative, std::vector<std::string> &lines, bool mend);

    // Removes a run's files, card and pending: for a run cut off before its
    // first line was whole.
    void RemoveRun(const std::string &relative);

    // Moves every pending file to the card if it takes them.
    void MovePending();
    bool HasPending();

    // Notes a card gone, or back (writable until a write says otherwise).
    void LookAtCard();
    // What the last write to the card met.
    CardState card() const { return card_; }
    const RecordStorePaths &paths() const { return paths_; }

  private:
    int MoveToCard(const std::string &relative);
    int AppendToCard(const std::string &relative, const std::string &lines);
    int MendTail(const std::string &path, off_t &good_length);
    void NoteCard(int error);

    RecordStorePaths paths_;
    CardState card_ = CardState::Ok;
};

// The relative names of the files below a records folder ("YYYY-MM/X").
std::vector<std::string> RecordFilesBelow(const std::string &folder);

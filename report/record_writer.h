// Seals the lines of one run's record file as a station writes them: each
// line's JSON, its CRC member, and '\n'.
#pragma once

#include "report/run_file.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fctreport
{

class RunWriter
{
  public:
    explicit RunWriter(std::string run_id) : run_id_(std::move(run_id)) {}

    void Start(const RunHeader &header, std::string_view t);
    void Step(const RecordLine &step);
    void Resumed(std::int64_t after_seq, std::string_view t);
    void End(std::string_view outcome, const std::vector<std::string> &failed,
             std::string_view reason, std::string_view t);

    const std::string &run_id() const { return run_id_; }
    // The next line's sequence number, for a run rebuilt with gaps where
    // damaged lines were skipped.
    void SetNextSeq(std::int64_t seq) { seq_ = seq; }
    std::int64_t next_seq() const { return seq_; }
    // The file's bytes so far: one sealed line each, each ended by '\n'.
    const std::string &text() const { return text_; }
    // Where the station puts the file, below the card's root.
    std::string RelativePath(const std::string &unit, const std::string &started) const;

  private:
    void Emit(const std::string &json_prefix);

    std::string run_id_;
    std::int64_t seq_ = 0;
    std::string text_;
};

} // namespace fctreport

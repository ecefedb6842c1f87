// SPDX-License-Identifier: MIT
// What the host's callbacks share: the inputs, which one the pager shows and how its lines are
// laid out, the filter of `&`, and the reading of the shown input between keys.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content.hpp"
#include "input_source.hpp"
#include "key_reader.hpp"
#include "line_filter.hpp"
#include "rows.hpp"
#include "scrivel/feed.hpp"
#include "scrivel/pager.hpp"

namespace scrivel_program {

// One input and where the reader left it. Its lines are the pager's rows while it is shown with
// no filter; otherwise, and whenever it is not shown, they are in `lines`. A regular file named
// on the command line is paged in place instead, read by the pager as it is shown, and filtered
// there by the pager under a filter.
struct Document {
  std::string title;
  std::optional<InputSource> source = std::nullopt;
  scrivel::Lines lines = {};
  bool in_pager = false;
  Joins joins = {};         // of the pager's rows, while it is shown
  std::uint64_t count = 0;  // the lines read, filtered or not
  scrivel::Place place = {};
  std::uint64_t column = 0;
  bool in_place = false;
  scrivel::FilePlace file_place = {};  // while it is paged in place and not shown
  // Its end was reached, or the reader stopped it: what a followed file brings after that comes
  // without a progress row.
  bool read_through = false;
  bool stopped = false;  // a file paged in place that the reader stopped while a filter read it
};

struct Session {
  std::vector<Document> documents;
  std::size_t current = 0;
  std::shared_ptr<CommandKeys> keys = std::make_shared<CommandKeys>();
  ContentRules rules;
  Layout layout;
  scrivel::SearchCase search_case = scrivel::SearchCase::Sensitive;
  std::optional<LineFilter> filter;
  std::string start_pattern;                // +/PATTERN, typed again when its search moved nothing
  std::optional<std::uint64_t> start_line;  // +N, until that line has come
  // The feed tells the pager that input is coming while the shown input is read through for the
  // first time (its progress row, Control+C to stop it): a fresh one whenever such an input is
  // shown, ended when it is read, stopped or put aside.
  scrivel::Feed feed;
  bool feed_open = false;
  std::optional<scrivel::WatchId> watch;
  // A slice of lines the source holds is due at the next turn of the loop.
  bool slice_due = false;
  RowMaker rows;
  std::string scratch;

  Document& shown() { return documents[current]; }
};

// Lays the shown input out into the pager: every line, or those the filter shows; a file paged
// in place is given to the pager, at the place it was left, with the filter if there is one.
void show_document(scrivel::PagerHandle& handle, Session& session);
// Whether the shown input is a file that the pager pages in place now.
bool paged_in_place(const scrivel::PagerHandle& handle, const Session& session);
// Takes the shown input's lines back from the pager, which is left empty; a file paged in place
// is closed there, its place kept.
void take_document_back(scrivel::PagerHandle& handle, Session& session);
// Lays the shown input out again, for a new width or a new filter.
void lay_out_again(scrivel::PagerHandle& handle, Session& session);
// `filter` in force, or none: the pager filters a file paged in place, the top on the first
// line shown, or shows all of it again with the line on top kept. False for any other input,
// which the session lays out again itself.
bool filter_in_place(scrivel::PagerHandle& handle, Session& session,
                     std::optional<LineFilter>& filter);

// Reads the shown input between keys while it may bring more; stops that.
void start_reading(scrivel::PagerHandle& handle, Session& session);
void stop_reading(scrivel::PagerHandle& handle, Session& session);

// Every tenth of a second: Control+C's stop of the input carried out, a followed file at its
// end looked at for growth and truncation.
void look_at_inputs(scrivel::PagerHandle& handle, Session& session);

// Whether the shown input brings no more for now: it was read to its end or stopped, or the
// pager pages it in place.
bool shown_input_ended(const scrivel::PagerHandle& handle, const Session& session);

// The bottom row for the shown input, "(END)" in it while its end is on the screen, unless a
// command being typed (":", "-", "&") has the row; whether it changed.
bool show_footer(scrivel::PagerHandle& handle, const Session& session);

// The progress row's words for the shown input: none once it is read.
std::string progress_text(const Session& session);

}  // namespace scrivel_program

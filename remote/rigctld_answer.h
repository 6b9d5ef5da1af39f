// SPDX-License-Identifier: GPL-3.0-or-later
// Whether bytes a client got back are a rigctld answer to its request line,
// read with the same command table the station answers from. A client uses
// it to tell a station from another server on the port (an HTTP server's
// "400 Bad Request" is no answer). Pure: text in, a verdict out.
#pragma once

#include <string_view>

namespace remote::rigctld {

// True when `answer` is what the station's rigctld face gives for `request`:
// lines of text ending in LF (no CR, no control bytes), each request's
// answer in the form the table gives it ("RPRT n", a getter's values, the
// extended form; a value of a one- or two-line getter is one word), nothing
// after the last. A request the table does not hold may be answered with
// anything that is such text.
bool isAnswerTo(std::string_view request, std::string_view answer);

}  // namespace remote::rigctld

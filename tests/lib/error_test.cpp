// SPDX-License-Identifier: MIT
#include "scrivel/error.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using scrivel::Error;
using scrivel::ErrorKind;

// The expected text fixes code 2 for ENOENT and the C library's English message, so both belong to
// the platform.
TEST(Error, OsErrorCarriesNumberKindAndSystemText) {
  const Error e = Error::from_errno(ENOENT);
  EXPECT_TRUE(e.is_os_error());
  EXPECT_EQ(e.kind, ErrorKind::NotFound);
  EXPECT_EQ(scrivel::diagnostic(e),
            "Os { code: 2, kind: NotFound, message: \"No such file or directory\" }");
  // Unlike the one-line form, this form puts a comma after the last field too.
  EXPECT_EQ(scrivel::render_multiline(e),
            "Os {\n    code: 2,\n    kind: NotFound,\n    message: \"No such file or directory\",\n}");
}

TEST(Error, OwnErrorCarriesItsMessage) {
  const Error e = Error::other("Failed to initialize input reader");
  EXPECT_FALSE(e.is_os_error());
  EXPECT_EQ(e.kind, ErrorKind::Other);
  EXPECT_EQ(scrivel::render_multiline(e),
            "Custom {\n    kind: Other,\n    error: \"Failed to initialize input reader\",\n}");
}

// ESC becomes the four characters \x1b and the quote gets a backslash. The line feed becomes \x0a,
// not \n.
TEST(Error, ControlBytesInAMessageAreEscaped) {
  EXPECT_EQ(scrivel::diagnostic(Error::other("a\x1b[2J\"\n")),
            "Custom { kind: Other, error: \"a\\x1b[2J\\\"\\x0a\" }");
}

}  // namespace

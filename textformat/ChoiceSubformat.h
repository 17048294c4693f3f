// SPDX-License-Identifier: Apache-2.0
#pragma once
// "choice": picks the text of the first clause whose limit and operators
// match the argument. A style is clauses separated by "|", each written
// limit, operators, text: "0#none|1#one|1<many". Operators: "#" or U+2264
// when the argument equals the limit, "<" when it is greater, ">" when it is
// less. A string is compared by its length; times and errors append nothing.

#include <string>
#include <string_view>

#include "textformat/Subformat.h"

namespace TextFormat {

struct ChoiceClause {
  std::u16string limit;
  std::u16string operators;
  std::u16string text;
};

class ChoiceSubformat : public Subformat {
 public:
  void format(std::u16string& output, const MessageArgument& argument,
              const PlaceholderFields& fields) override;

  // Appends the clause's text to output when the clause applies.
  virtual void test_clause(std::u16string& output, const MessageArgument& argument,
                           const ChoiceClause& clause);

 protected:
  // Reads the (untrimmed) style clause by clause; the first clause that
  // applies with a non-empty text gives the result. Only numbers and strings
  // are read; for other kinds nothing is appended.
  void read_style(std::u16string& output, const MessageArgument& argument,
                  std::u16string_view style);
};

}  // namespace TextFormat

// SPDX-License-Identifier: Apache-2.0
#pragma once
// "concord": plural forms. The argument's plural form (by the catalog's
// plural rule) selects the clause whose limit equals it: "0#file|1#files".
// When no clause applies, the text of the last clause read is used. The
// catalog's plural rule is either two forms (0 for one, 1 otherwise) or,
// when it reads 0, three forms: 0 (1, 21, 101...), 1 (2-4, 22...) and
// 2 (0, 5-20, 25...).

#include <cstdint>
#include <string>

#include "textformat/ChoiceSubformat.h"

namespace TextFormat {

class ConcordSubformat final : public ChoiceSubformat {
 public:
  void format(std::u16string& output, const MessageArgument& argument,
              const PlaceholderFields& fields) override;
  void test_clause(std::u16string& output, const MessageArgument& argument,
                   const ChoiceClause& clause) override;

 private:
  std::int32_t form_ = 0;
  std::u16string fallback_;
};

}  // namespace TextFormat

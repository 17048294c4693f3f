// SPDX-License-Identifier: Apache-2.0
#include "core/TokenAnalyzer.h"

#include <memory>
#include <optional>

#include "core/TokenScanner.h"

namespace Core {

namespace {

// Passes every event on to its target unchanged.
class TokenAnalyzerDelegate : public virtual TokenAnalyzer {
 public:
  explicit TokenAnalyzerDelegate(TokenAnalyzer& target) : target_(target) {}
  void begin() override { target_.begin(); }
  void token(std::u16string_view token) override { target_.token(token); }
  void text(std::u16string_view text) override { target_.text(text); }
  void end() override { target_.end(); }

 private:
  TokenAnalyzer& target_;
};

// A way of filtering events; it also decides what the scanner looks for.
class TokenAnalyzerState : public virtual TokenAnalyzer {
 public:
  virtual const TokenList& tokens() const = 0;
};

// No escape string: the receiver sees the scanner's events as they are.
class AnalyzerRawState final : public TokenAnalyzerState, public TokenAnalyzerDelegate {
 public:
  AnalyzerRawState(TokenAnalyzer& receiver, const TokenList& tokens)
      : TokenAnalyzerDelegate(receiver), tokens_(tokens) {}
  const TokenList& tokens() const override { return tokens_; }

 private:
  TokenList tokens_;
};

// With an escape string: an escaped token, and an escaped escape, become
// plain text (escape included); plain text is collected until a real token
// or the end, so the receiver sees one text run between tokens.
class EscapementAwareState final : public TokenAnalyzerState, public TokenAnalyzerDelegate {
 public:
  EscapementAwareState(TokenAnalyzer& receiver, const TokenSet& set)
      : TokenAnalyzerDelegate(receiver), tokens_(set.tokens), escape_(set.escape) {
    tokens_.insert(escape_);
  }
  const TokenList& tokens() const override { return tokens_; }

  void text(std::u16string_view text) override {
    // The scanner sends an empty run before every token; it must not end
    // an escape.
    if (text.empty()) return;
    pending_ += text;
    escaped_ = false;
  }

  void token(std::u16string_view token) override {
    last_token_ = token;
    if (token == escape_) {
      pending_ += token;
      escaped_ = !escaped_;
    } else if (escaped_) {
      pending_ += token;
      escaped_ = false;
    } else {
      TokenAnalyzerDelegate::text(pending_);
      pending_.clear();
      TokenAnalyzerDelegate::token(token);
    }
  }

  void end() override {
    if (!pending_.empty() || last_token_) TokenAnalyzerDelegate::text(pending_);
    TokenAnalyzerDelegate::end();
  }

 private:
  TokenList tokens_;
  std::u16string escape_;
  std::u16string pending_;
  bool escaped_ = false;
  std::optional<std::u16string> last_token_;
};

std::unique_ptr<TokenAnalyzerState> make_state(TokenAnalyzer& receiver, const TokenSet& set) {
  if (set.escape.empty()) return std::make_unique<AnalyzerRawState>(receiver, set.tokens);
  return std::make_unique<EscapementAwareState>(receiver, set);
}

// Holds the state chosen for the analysis and sends every event through it.
class StatefulAnalyzer final : public TokenAnalyzerDelegate {
 public:
  StatefulAnalyzer(TokenAnalyzer& receiver, const TokenSet& set)
      : TokenAnalyzerDelegate(receiver), state_(make_state(receiver, set)) {}
  const TokenList& tokens() const { return state_->tokens(); }

  void begin() override { state_->begin(); }
  void token(std::u16string_view token) override { state_->token(token); }
  void text(std::u16string_view text) override { state_->text(text); }
  void end() override { state_->end(); }

 private:
  std::unique_ptr<TokenAnalyzerState> state_;
};

}  // namespace

void analyze_tokens(std::u16string_view text, const TokenSet& set, TokenAnalyzer& receiver) {
  StatefulAnalyzer analyzer(receiver, set);
  analyzer.begin();
  if (analyzer.tokens().empty()) {
    analyzer.text(text);
  } else {
    TokenScanner scanner(text, analyzer.tokens(), analyzer);
    while (!scanner.done()) scanner.step();
  }
  analyzer.end();
}

}  // namespace Core

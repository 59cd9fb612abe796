/*
 * Pins the exact text of what() and the way causes are chained, copied and shared. The text is put
 * together from location, code, message and the cause's own text, and it stays as it was once
 * what() has been called, so the order of setters and what() matters.
 */
#include "kivnet/kiv_exception.h"

#include <gtest/gtest.h>

using kiv::udpcomm::KivException;

TEST(KivException, DescribesItselfAsDocumented) {
  struct Case {
    const char* name;
    KivException e;
    std::string what;
  };
  KivException located("boom", 7);
  located.setThrowLocation("session.cpp", 120);
  KivException zeroLine("m", 0);
  zeroLine.setThrowLocation("session.cpp", 0);
  // A code of 0 and an empty message are each left out, and the semicolon appears only when both
  // parts are there. A negative code such as -1 still counts as a code.
  const Case cases[] = {
      {"code only", KivException("", 258),
       "<unknown throw location>: KivExceptionErrcode:258\nStack trace:\n<No stack trace>\n"},
      {"message only", KivException("x", 0),
       "<unknown throw location>: KivException Message: x\nStack trace:\n<No stack trace>\n"},
      {"code and message", KivException("bad", -1),
       "<unknown throw location>: KivExceptionErrcode:-1; Message: bad\nStack trace:\n<No stack trace>\n"},
      {"neither", KivException("", 0), "<unknown throw location>: KivException\nStack trace:\n<No stack trace>\n"},
      {"located", located, "session.cpp(120): KivExceptionErrcode:7; Message: boom\nStack trace:\n<No stack trace>\n"},
      {"line 0 is unknown", zeroLine,
       "<unknown throw location>: KivException Message: m\nStack trace:\n<No stack trace>\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(std::string(c.e.what()), c.what) << c.name;
}

TEST(KivException, CauseIsDescribedAfterItAndFrozenOnceDescribed) {
  KivException outer("outer", 1);
  outer.setCause(KivException("inner", 2));
  // Copied into a string so that the first description can be compared after the cause has
  // changed.
  std::string text = outer.what();
  EXPECT_EQ(text,
            "<unknown throw location>: KivExceptionErrcode:1; Message: outer\nStack trace:\n<No stack trace>\n"
            "Caused by:\n"
            "<unknown throw location>: KivExceptionErrcode:2; Message: inner\nStack trace:\n<No stack trace>\n");
  // The new cause is stored and getCause() returns it, but the text still names the old one. Set
  // the cause before the first call of what().
  outer.setCause(std::make_shared<KivException>("later", 3));
  EXPECT_EQ(std::string(outer.what()), text);
  EXPECT_EQ(outer.getCause()->getMessage(), "later");
}

TEST(KivException, RootCauseIsTheDeepest) {
  auto c = std::make_shared<KivException>("C", 0);
  auto b = std::make_shared<KivException>("B", 0);
  b->setCause(c);
  KivException a("A", 0);
  a.setCause(b);
  // The search follows a to b to c and stops at the exception without a cause. An exception that
  // has no cause itself gives null, not itself.
  EXPECT_EQ(a.getRootCause(), c);
  EXPECT_EQ(b->getRootCause(), c);
  EXPECT_EQ(c->getRootCause(), nullptr);
}

TEST(KivException, CopiesShareTheCauseAndCloneByValue) {
  KivException original("m", 4);
  KivException cause("c", 5);
  original.setCause(cause);
  // Passing an exception by value stores a copy, so the caller's object need not outlive the outer
  // exception.
  EXPECT_NE(original.getCause().get(), &cause);
  EXPECT_EQ(original.getCause()->getCode(), 5);

  KivException copy(original);
  // Copying or cloning duplicates the pointer to the cause, not the cause: both exceptions then
  // refer to one object.
  EXPECT_EQ(copy.getCause(), original.getCause());
  auto cloned = original.clone();
  EXPECT_EQ(cloned->getMessage(), "m");
  EXPECT_EQ(cloned->getCode(), 4);
  EXPECT_EQ(cloned->getCause(), original.getCause());
  EXPECT_EQ(cloned->getTypeName(), "KivException");
}

TEST(KivException, IsCaughtAsStdException) {
  try {
    throw KivException("", 258);
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("Errcode:258"), std::string::npos);
  }
}

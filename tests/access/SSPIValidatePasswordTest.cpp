/*
 * Tests SSPILogon against a fake Secur32 that takes the place of the system library. Install
 * registers one accepted domain/user/password triple, and options make the library missing or
 * unusable, or make a handshake step or acquire call fail, raise, or need completion. Each case
 * checks the answer and how many context calls were made. ExpectAllReleased then asserts that no
 * credential or context handle and no library reference is left, and that nothing was released
 * after the library was freed.
 */
#include "access/SSPIValidatePassword.h"

#include <gtest/gtest.h>

#include "FakeSecur32.h"
#include "platform/auth/Library.h"

namespace {

using fake::Secur32;
using fake::Secur32Options;

class SSPIValidatePasswordTest : public testing::Test {
protected:
    // Removing after every test keeps a fake from one test out of the next.
    void TearDown() override { Secur32::Remove(); }

    // Tests install once per case, and the per-case counters they check show that installing
    // starts them from zero.
    void Install(const Secur32Options& options = {}) {
        Secur32::Install(options);
        Secur32::Accept("CORP", "bob", "secret");
    }

    // Nothing of the call may be left: handles, library references.
    static void ExpectAllReleased() {
        EXPECT_EQ(Secur32::LiveCredentials(), 0);
        EXPECT_EQ(Secur32::LiveContexts(), 0);
        EXPECT_EQ(auth::LibraryReferences("Secur32.dll"), 0);
        // Handles must be released while the library is still loaded.
        EXPECT_FALSE(Secur32::ReleasedAfterLibrary());
    }
};

// A triple is accepted only when all three parts match exactly, so "Bob" is refused. Every case
// makes all four context calls, so a wrong triple is rejected by the final verdict, not by an
// early stop.
TEST_F(SSPIValidatePasswordTest, TheServerSideVerdictOnTheCredentialsIsTheAnswer) {
    const struct {
        std::string domain, user, password;
        bool expected;
    } cases[] = {
        {"CORP", "bob", "secret", true},
        {"CORP", "bob", "wrong", false},
        {"CORP", "alice", "secret", false},
        {"OTHER", "bob", "secret", false},
        {"CORP", "Bob", "secret", false},
    };
    for (const auto& c : cases) {
        Install();
        EXPECT_EQ(SSPILogon(c.domain, c.user, c.password), c.expected) << c.user << "/" << c.password;
        EXPECT_EQ(Secur32::ContextCalls(), 4);
        ExpectAllReleased();
    }
}

TEST_F(SSPIValidatePasswordTest, IdentityRefersToTheArgumentsAndEmptyOnesAreNull) {
    Install();
    // An extra accepted triple with empty domain and password, so that this call can succeed.
    Secur32::Accept("", "bob", "");
    EXPECT_TRUE(SSPILogon("", "bob", ""));
    const auto seen = Secur32::Identities();
    ASSERT_EQ(seen.size(), 1u);  // only the client side carries an identity
    EXPECT_EQ(seen[0].user, "bob");
    EXPECT_FALSE(seen[0].userNull);
    // Empty arguments reach the identity as null pointers, not as empty strings.
    EXPECT_TRUE(seen[0].domainNull);
    EXPECT_TRUE(seen[0].passwordNull);

    Install();
    // An empty user with a given domain passes a null user and the domain. No accepted triple
    // matches, so the answer is no.
    EXPECT_FALSE(SSPILogon("CORP", "", "secret"));
    ASSERT_EQ(Secur32::Identities().size(), 1u);
    EXPECT_TRUE(Secur32::Identities()[0].userNull);
    EXPECT_EQ(Secur32::Identities()[0].domain, "CORP");
    ExpectAllReleased();
}

TEST_F(SSPIValidatePasswordTest, MissingLibraryGivesNoWithoutAnyStep) {
    Install();
    // Installing and then removing leaves no library to load, so not even an acquire call is made.
    Secur32::Remove();
    EXPECT_FALSE(SSPILogon("CORP", "bob", "secret"));
    EXPECT_EQ(Secur32::AcquireCalls(), 0);
    EXPECT_EQ(Secur32::ContextCalls(), 0);
}

TEST_F(SSPIValidatePasswordTest, UnusableLibraryIsReleasedAndGivesNo) {
    Secur32Options noEntry, nullTable, noPackage;
    noEntry.initEntry = false;
    nullTable.nullTable = true;
    noPackage.packageMissing = true;
    // The three cases are a missing initialisation entry, a null function table, and a missing
    // security package. None of them reaches acquiring credentials, and each still releases the
    // loaded library.
    for (const auto& options : {noEntry, nullTable, noPackage}) {
        Install(options);
        EXPECT_FALSE(SSPILogon("CORP", "bob", "secret"));
        EXPECT_EQ(Secur32::AcquireCalls(), 0);
        ExpectAllReleased();
    }
}

TEST_F(SSPIValidatePasswordTest, AFailingOrFaultingStepStopsTheHandshakeAndReleasesEverything) {
    // ContextCalls equals the bad step, so nothing runs after a step fails or throws. A thrown
    // fault is reported as false like a failure.
    for (int step = 1; step <= 4; ++step) {
        for (bool raise : {false, true}) {
            SCOPED_TRACE(testing::Message() << "step " << step << (raise ? " raises" : " fails"));
            Secur32Options options;
            (raise ? options.throwStep : options.failStep) = step;
            Install(options);
            EXPECT_FALSE(SSPILogon("CORP", "bob", "secret"));
            EXPECT_EQ(Secur32::ContextCalls(), step);
            ExpectAllReleased();
        }
    }
    // A failure of either acquire call also gives no and leaks nothing.
    for (int side = 1; side <= 2; ++side) {
        Secur32Options options;
        options.failAcquire = side;
        Install(options);
        EXPECT_FALSE(SSPILogon("CORP", "bob", "secret")) << "acquire side " << side;
        ExpectAllReleased();
    }
}

TEST_F(SSPIValidatePasswordTest, CompletionWithoutCompleteAuthTokenFailsOnlyTheServerSide) {
    const struct {
        int step;
        bool expected;
    } cases[] = {{1, true}, {3, true}, {2, false}, {4, false}};
    for (const auto& c : cases) {
        Secur32Options options;
        options.completeAuthToken = false;
        options.completeStep = c.step;
        Install(options);
        EXPECT_EQ(SSPILogon("CORP", "bob", "secret"), c.expected) << "step " << c.step;
        ExpectAllReleased();
    }
}

TEST_F(SSPIValidatePasswordTest, CompleteAuthTokenIsCalledAndItsStatusCounts) {
    for (int step = 1; step <= 4; ++step) {
        Secur32Options options;
        options.completeStep = step;
        Install(options);
        EXPECT_TRUE(SSPILogon("CORP", "bob", "secret")) << "step " << step;
        EXPECT_EQ(Secur32::CompleteCalls(), 1);

        // A failing CompleteAuthToken status ends the handshake at the step that asked for
        // completion.
        options.completeStatus = auth::SEC_E_INTERNAL_ERROR;
        Install(options);
        EXPECT_FALSE(SSPILogon("CORP", "bob", "secret")) << "step " << step;
        EXPECT_EQ(Secur32::ContextCalls(), step);
        ExpectAllReleased();
    }
}

TEST_F(SSPIValidatePasswordTest, AlwaysFourStepsWhateverTheDoneFlagsSay) {
    Secur32Options options;
    // A done flag reported at step 1 does not shorten the exchange.
    options.finishedStep = 1;
    Install(options);
    EXPECT_TRUE(SSPILogon("CORP", "bob", "secret"));
    EXPECT_EQ(Secur32::ContextCalls(), 4);
}

}  // namespace

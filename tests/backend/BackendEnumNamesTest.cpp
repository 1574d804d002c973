#include "backend/DraftTone.h"
#include "backend/LLMRequestKind.h"
#include "backend/MomentMode.h"
#include "backend/MomentRequest.h"
#include "backend/MomentServiceError.h"
#include "backend/OIDCRequest.h"
#include "support/CaseNames.h"

#include <gtest/gtest.h>

using namespace wexora;

namespace {

// The names are what the relays are sent and the sign-in log says.
TEST(BackendEnumNames, EnumerationsUseExactlyTheirCaseNames)
{
    expectCaseNames(allCases<DraftTone>(), {"direct", "restrained", "keep"}, fromString<DraftTone>);
    expectCaseNames(allCases<LLMRequestKind>(), {"judge", "rant", "outgoing", "counter"}, fromString<LLMRequestKind>);
    expectCaseNames(allCases<MomentMode>(), {"reply", "rewrite", "see"}, fromString<MomentMode>);
    expectCaseNames(allCases<MomentRequest::Purpose>(), {"quick", "intent", "adjust"},
                    fromString<MomentRequest::Purpose>);
    expectCaseNames(allCases<MomentServiceError>(),
                    {"unauthorized", "unavailable", "timeout", "badResponse", "tooLong"},
                    fromString<MomentServiceError>);
    expectCaseNames(allCases<OIDCRequest::CallbackError>(), {"denied", "stateMismatch", "missingCode"},
                    fromString<OIDCRequest::CallbackError>);
}

} // namespace

#include "framework/windows/string_scale.h"

namespace qv::framework {
namespace {

// Three-letter steps (300 characters), then two-letter steps (200 characters): for each
// letter a blank-completed entry and the letter followed by F, N and T, except A's first
// entry (two blanks), Q and Z (blank-completed and N only).
constexpr char kTables[] =
    "   ALBAMEARNBAKBATBENBIABOBBRABROBUACACCARCENCHRCOECONCORCRUDASDELDIADONDUR"
    "ELDEVEFELFISFLOFREFUTGARGIBGOLGOSGREGUTHAMHEMHOBHOTINGJASJONKAGKEAKIRKORKYO"
    "LATLEOLIGLOUMACMAQMARMAUMCKMERMILMONMORNATNOLOKEPAGPAUPETPINPORPULRAUREYROB"
    "ROSRUBSALSCASCHSCRSHASIGSKISNASOUSTESTISUNTAYTIRTUCVANWACWASWEIWIEWIMWOLYOR"
    "  AFANATB BFBNBTC CFCNCTD DFDNDTE EFENETF FFFNFTG GFGNGTH HFHNHTI IFINIT"
    "J JFJNJTK KFKNKTL LFLNLTM MFMNMTN NFNNNTO OFONOTP PFPNPTQ QNR RFRNRT"
    "S SFSNSTT TFTNTTU UFUNUTV VFVNVTW WFWNWTX XFXNXTY YFYNYTZ ZN";
static_assert(sizeof kTables == 501, "the fixed tables are one block of 500 characters");

// The punctuation class, in its listed order (the percent sign is listed twice).
constexpr char kPunctuation[] = "`!\"\xA3$%%^&*()'-=_+][#;~@:/.,?\\| ";
static_assert(sizeof kPunctuation == 32, "31 punctuation characters");

}  // namespace

std::string_view fixedScaleTables() { return std::string_view(kTables, 500); }
std::string_view scalePunctuation() { return std::string_view(kPunctuation, 31); }

}  // namespace qv::framework

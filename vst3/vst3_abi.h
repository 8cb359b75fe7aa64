// The part of the VST 3 binary interface this plug-in speaks, declared here
// from the format's public documentation (as DPF declares its own): the
// COM-style interfaces are plain abstract classes whose virtual tables a
// host calls into, so only their method order, their calling convention,
// the interface identifiers and the record layouts matter. Sizes and
// offsets are pinned by the static_asserts at the end, checked against the
// format's reference declarations when this file was written.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
// On 32-bit Windows the callee pops its arguments under this convention, so an override or a call
// without it would leave the stack unbalanced. 64-bit Windows compilers accept the word and ignore
// it.
#define SONIVEX_VST3_API __stdcall
#else
#define SONIVEX_VST3_API
#endif

namespace sonivex::vst3 {

using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using tresult = int32;
using TBool = uint8;
using char8 = char;
using char16 = char16_t;
using TChar = char16;
using String128 = char16[128];
using FIDString = const char8*;
using CString = const char8*;
using TUID = char8[16];
using ParamID = uint32;
using ParamValue = double;
using UnitID = int32;
using ProgramListID = int32;
using SpeakerArrangement = uint64;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using SampleRate = double;
using Sample32 = float;
using Sample64 = double;
using ScaleFactor = float;
using FileDescriptor = int;
using TimerInterval = uint64;

// Result codes: on Windows the COM values, elsewhere small numbers.
#if defined(_WIN32)
inline constexpr tresult kNoInterface = static_cast<tresult>(0x80004002L);
// Success is 0 on both sides of the conditional, while the failure codes differ in value and even
// in sign, so compare a result with these names rather than testing for a negative number.
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = 0;
// A plain "no" rather than an error: ViewBase returns it from canResize and for keys it leaves to
// the host.
inline constexpr tresult kResultFalse = 1;
// The literal is above the int32 range, so the cast turns it into the negative number with the
// same bits, here -2147024809.
inline constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057L);
inline constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001L);
inline constexpr tresult kInternalError = static_cast<tresult>(0x80004005L);
inline constexpr tresult kNotInitialized = static_cast<tresult>(0x8000FFFFL);
inline constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000EL);
#else
// The one negative code in this branch; the other failures count up from 2.
inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = 0;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;
#endif

// An interface or class identifier from its four 32-bit words. Windows
// keeps the first half in GUID order (little-endian words), elsewhere all
// sixteen bytes are big-endian.
struct Uid {
    // Wrapped in a struct because a function cannot return a bare array. The elements have TUID's
    // type, so bytes can be passed wherever a TUID parameter is expected.
    char8 bytes[16];
};
// Being constexpr, it lets the identifiers below be built at compile time, with no start-up order
// to mind. The worked bytes inside use kIPlugViewIid: 5BC32507, D06049EA, A6151B52, 2B755B29.
constexpr Uid makeUid(uint32 a, uint32 b, uint32 c, uint32 d) {
    Uid u{};
    // Shifts the wanted byte to the bottom and cuts off the rest: 5BC32507 shifted by 8 gives 25.
    // Going through uint8 makes the cut explicit before the change to char8, which may be signed.
    const auto byte = [](uint32 w, int shift) { return static_cast<char8>(static_cast<uint8>(w >> shift)); };
#if defined(_WIN32)
    // The first word is stored lowest byte first: 5BC32507 becomes 07 25 C3 5B.
    u.bytes[0] = byte(a, 0);
    u.bytes[1] = byte(a, 8);
    u.bytes[2] = byte(a, 16);
    u.bytes[3] = byte(a, 24);
    // The second word is really two 16-bit fields of a GUID, the high one first, each lowest byte
    // first: D06049EA becomes 60 D0 EA 49, not the full reversal EA 49 60 D0.
    u.bytes[4] = byte(b, 16);
    u.bytes[5] = byte(b, 24);
    u.bytes[6] = byte(b, 0);
    u.bytes[7] = byte(b, 8);
#else
    // The shift runs 24, 16, 8, 0, so the highest byte comes first: 5BC32507 becomes 5B C3 25 07.
    for (int i = 0; i < 4; ++i) u.bytes[i] = byte(a, 24 - 8 * i);
    for (int i = 0; i < 4; ++i) u.bytes[4 + i] = byte(b, 24 - 8 * i);
#endif
    // The second half is the same on both platforms, because a GUID's last eight bytes are a plain
    // byte array: A6151B52 becomes A6 15 1B 52.
    for (int i = 0; i < 4; ++i) u.bytes[8 + i] = byte(c, 24 - 8 * i);
    for (int i = 0; i < 4; ++i) u.bytes[12 + i] = byte(d, 24 - 8 * i);
    return u;
}
// Compares a fixed sixteen bytes and not a string: identifiers may contain zero bytes, where a
// text comparison would stop early. The caller must pass a pointer to sixteen readable bytes.
inline bool sameUid(const char8* a, const Uid& b) {
    for (int i = 0; i < 16; ++i)
        if (a[i] != b.bytes[i]) return false;
    return true;
}

// COM's own IUnknown identifier. Its first two words are zero, so the byte order chosen in makeUid
// makes no difference to it.
inline constexpr Uid kFUnknownIid = makeUid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
// These values are a contract with the host. A mistyped digit still compiles, but the interface
// would then no longer be recognised when either side asks for it.
inline constexpr Uid kIPluginBaseIid = makeUid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
inline constexpr Uid kIPluginFactoryIid = makeUid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
inline constexpr Uid kIPluginFactory2Iid = makeUid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
inline constexpr Uid kIPluginFactory3Iid = makeUid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
inline constexpr Uid kIComponentIid = makeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
inline constexpr Uid kIAudioProcessorIid = makeUid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
inline constexpr Uid kIEditControllerIid = makeUid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
inline constexpr Uid kIProcessContextRequirementsIid =
    makeUid(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);
inline constexpr Uid kIComponentHandlerIid = makeUid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
inline constexpr Uid kIBStreamIid = makeUid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
inline constexpr Uid kIParameterChangesIid = makeUid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
inline constexpr Uid kIParamValueQueueIid = makeUid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
inline constexpr Uid kIUnitInfoIid = makeUid(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
inline constexpr Uid kIPlugViewIid = makeUid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
inline constexpr Uid kIPlugFrameIid = makeUid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
inline constexpr Uid kIPlugViewContentScaleSupportIid =
    makeUid(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);
inline constexpr Uid kIRunLoopIid = makeUid(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
inline constexpr Uid kIEventHandlerIid = makeUid(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);
inline constexpr Uid kITimerHandlerIid = makeUid(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);
inline constexpr Uid kIHostApplicationIid = makeUid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);

// The root of the interfaces here, with COM's three methods in COM's order, so they fill the first
// three slots of a derived table. Adding a virtual destructor or another virtual method would
// shift the slots that follow and make hosts call the wrong functions.
class FUnknown {
public:
    // A successful call hands the caller a reference that it must release. A class with several
    // interface bases has several FUnknown parts, so an implementation must cast to the exact
    // interface before storing into the void pointer, as ViewBase does.
    virtual tresult SONIVEX_VST3_API queryInterface(const TUID iid, void** obj) = 0;
    virtual uint32 SONIVEX_VST3_API addRef() = 0;
    // Returns the count that is left. The object may be gone once this returns 0, so the caller
    // must not touch it afterwards.
    virtual uint32 SONIVEX_VST3_API release() = 0;
};

// --- The factory -----------------------------------------------------------

struct PFactoryInfo {
    // Single bits, to be joined with |; the numbering has gaps, so kUnicode is 16 and not 4.
    enum { kNoFlags = 0, kClassesDiscardable = 1 << 0, kComponentNonDiscardable = 1 << 3, kUnicode = 1 << 4 };
    char8 vendor[64];
    char8 url[256];
    char8 email[128];
    // Sits at offset 448, after 64 + 256 + 128 bytes of text, with no padding before it.
    int32 flags;
};

// The largest int32, meant for the cardinality field of the class records below.
inline constexpr int32 kManyInstances = 0x7FFFFFFF;

struct PClassInfo {
    // Sixteen raw bytes rather than text, so copy them by length and not up to a zero.
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
};

// Begins with the same four fields at the same offsets as PClassInfo, then adds 324 bytes, giving
// 440.
struct PClassInfo2 {
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char8 vendor[64];
    char8 version[64];
    char8 sdkVersion[64];
};

struct PClassInfoW {
    TUID cid;
    int32 cardinality;
    // Stays 8-bit even in this wide record, as subCategories does; only name, vendor and the two
    // versions are UTF-16. The copyText overloads pick the right element type from the array they
    // are given.
    char8 category[32];
    char16 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char16 vendor[64];
    char16 version[64];
    char16 sdkVersion[64];
};

class IPluginFactory : public FUnknown {
public:
    virtual tresult SONIVEX_VST3_API getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32 SONIVEX_VST3_API countClasses() = 0;
    virtual tresult SONIVEX_VST3_API getClassInfo(int32 index, PClassInfo* info) = 0;
    // Both identifiers are declared as strings but carry sixteen raw bytes with no terminator.
    // Compare them with sameUid, never with a string function.
    virtual tresult SONIVEX_VST3_API createInstance(FIDString cid, FIDString iid, void** obj) = 0;
};

// Each later factory version derives from the one before and appends its methods, so a host that
// knows just the older interface finds its slots unchanged in the same table.
class IPluginFactory2 : public IPluginFactory {
public:
    virtual tresult SONIVEX_VST3_API getClassInfo2(int32 index, PClassInfo2* info) = 0;
};

class IPluginFactory3 : public IPluginFactory2 {
public:
    virtual tresult SONIVEX_VST3_API getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
    virtual tresult SONIVEX_VST3_API setHostContext(FUnknown* context) = 0;
};

class IPluginBase : public FUnknown {
public:
    // The context arrives as a bare FUnknown; what the host offers is found by asking it through
    // queryInterface, for example with kIHostApplicationIid.
    virtual tresult SONIVEX_VST3_API initialize(FUnknown* context) = 0;
    virtual tresult SONIVEX_VST3_API terminate() = 0;
};

class IHostApplication : public FUnknown {
public:
    // An array parameter is really a pointer, so the length 128 is lost inside an implementation.
    // The copyText overload that takes a capacity is the one that fits here.
    virtual tresult SONIVEX_VST3_API getName(String128 name) = 0;
    virtual tresult SONIVEX_VST3_API createInstance(TUID cid, TUID iid, void** obj) = 0;
};

// --- Streams ---------------------------------------------------------------

class IBStream : public FUnknown {
public:
    enum { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };
    // The count actually moved comes back through the last pointer and can be smaller than asked,
    // so check it as well as the result code.
    virtual tresult SONIVEX_VST3_API read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
    // The buffer is not const although it is only a source; constant data needs a cast to be
    // passed.
    virtual tresult SONIVEX_VST3_API write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
    virtual tresult SONIVEX_VST3_API seek(int64 pos, int32 mode, int64* result) = 0;
    virtual tresult SONIVEX_VST3_API tell(int64* pos) = 0;
};

// --- The component and its processor ----------------------------------------

enum : MediaType { kAudio = 0, kEvent = 1 };
// The enums are unnamed with int32 underneath, so their values pass straight into parameters of
// the alias types, which are plain int32 themselves.
enum : BusDirection { kInput = 0, kOutput = 1 };
enum : BusType { kMain = 0, kAux = 1 };

struct BusInfo {
    enum { kDefaultActive = 1 << 0, kIsControlVoltage = 1 << 1 };
    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    // 128 UTF-16 units take 256 bytes, which puts busType at 12 + 256 = 268.
    String128 name;
    BusType busType;
    uint32 flags;
};

struct RoutingInfo {
    MediaType mediaType;
    int32 busIndex;
    int32 channel;
};

class IComponent : public IPluginBase {
public:
    virtual tresult SONIVEX_VST3_API getControllerClassId(TUID classId) = 0;
    virtual tresult SONIVEX_VST3_API setIoMode(IoMode mode) = 0;
    virtual int32 SONIVEX_VST3_API getBusCount(MediaType type, BusDirection dir) = 0;
    // References in these signatures travel as pointers in the binary interface; turning one into
    // a value would change the call itself.
    virtual tresult SONIVEX_VST3_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) = 0;
    virtual tresult SONIVEX_VST3_API getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    virtual tresult SONIVEX_VST3_API activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
    virtual tresult SONIVEX_VST3_API setActive(TBool state) = 0;
    // The same stream contents are also given to IEditController::setComponentState, so the layout
    // written by getState has two readers to keep in step.
    virtual tresult SONIVEX_VST3_API setState(IBStream* state) = 0;
    virtual tresult SONIVEX_VST3_API getState(IBStream* state) = 0;
};

inline constexpr SpeakerArrangement kSpeakerL = 1 << 0;
inline constexpr SpeakerArrangement kSpeakerR = 1 << 1;
// A bit of its own, so mono is 524288 and not the left speaker's 1. The shift is done in int,
// which holds up to bit 30; a higher speaker would need a 64-bit literal.
inline constexpr SpeakerArrangement kSpeakerM = 1 << 19;
// One bit per channel: 1 | 2 gives 3, two bits set for two channels.
inline constexpr SpeakerArrangement kArrStereo = kSpeakerL | kSpeakerR;
inline constexpr SpeakerArrangement kArrMono = kSpeakerM;

// This choice decides which member of the union in AudioBusBuffers holds valid pointers.
enum : int32 { kSample32 = 0, kSample64 = 1 };
enum : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };

struct ProcessSetup {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 maxSamplesPerBlock;
    // Three int32 fields end at byte 12, so four bytes of padding put the double at 16.
    SampleRate sampleRate;
};

struct AudioBusBuffers {
    int32 numChannels;
    // One bit per channel, bit 0 for the first. It starts at offset 8, after four bytes of
    // padding.
    uint64 silenceFlags;
    // Both members share the same storage; read the one that matches symbolicSampleSize, or
    // samples are taken at the wrong width.
    union {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};

class IParamValueQueue : public FUnknown {
public:
    virtual ParamID SONIVEX_VST3_API getParameterId() = 0;
    virtual int32 SONIVEX_VST3_API getPointCount() = 0;
    // The offset counts samples from the start of the current block, so it means nothing once that
    // block is done.
    virtual tresult SONIVEX_VST3_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
    virtual tresult SONIVEX_VST3_API addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;
};

class IParameterChanges : public FUnknown {
public:
    virtual int32 SONIVEX_VST3_API getParameterCount() = 0;
    virtual IParamValueQueue* SONIVEX_VST3_API getParameterData(int32 index) = 0;
    // The id goes by const reference, thus as a pointer; passing it by value would look harmless
    // but break the call.
    virtual IParamValueQueue* SONIVEX_VST3_API addParameterData(const ParamID& id, int32& index) = 0;
};

// Only passed through: this effect takes no events and reads no transport.
class IEventList;
// A declaration is enough, since ProcessData holds only pointers to these types and their layout
// plays no part in its own.
struct ProcessContext;

struct ProcessData {
    int32 processMode;
    int32 symbolicSampleSize;
    // Can be 0 when a host only wants to deliver parameter changes, so parameters have to be
    // handled apart from the audio loop.
    int32 numSamples;
    int32 numInputs;
    int32 numOutputs;
    // An array with numInputs entries, one per bus; the channels are counted inside each entry.
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

class IAudioProcessor : public FUnknown {
public:
    virtual tresult SONIVEX_VST3_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                        SpeakerArrangement* outputs, int32 numOuts) = 0;
    virtual tresult SONIVEX_VST3_API getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) = 0;
    virtual tresult SONIVEX_VST3_API canProcessSampleSize(int32 symbolicSampleSize) = 0;
    // Hosts keep the value they read, so a change has to be announced with kLatencyChanged through
    // restartComponent.
    virtual uint32 SONIVEX_VST3_API getLatencySamples() = 0;
    virtual tresult SONIVEX_VST3_API setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult SONIVEX_VST3_API setProcessing(TBool state) = 0;
    virtual tresult SONIVEX_VST3_API process(ProcessData& data) = 0;
    virtual uint32 SONIVEX_VST3_API getTailSamples() = 0;
};

// Which parts of the transport's context the processor reads: none here.
class IProcessContextRequirements : public FUnknown {
public:
    // A set of bits, where 0 asks for nothing.
    virtual uint32 SONIVEX_VST3_API getProcessContextRequirements() = 0;
};

// --- The controller --------------------------------------------------------

struct ParameterInfo {
    enum {
        kNoFlags = 0,
        kCanAutomate = 1 << 0,
        kIsReadOnly = 1 << 1,
        kIsWrapAround = 1 << 2,
        kIsList = 1 << 3,
        kIsHidden = 1 << 4,
        // Far from the low flags: bit 15, thus 32768, with the bypass mark next to it at 65536.
        kIsProgramChange = 1 << 15,
        kIsBypass = 1 << 16,
    };
    // Hosts address a parameter by this id and use the index only to list them. The two may differ
    // widely, as with kProgramId at 1000.
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // The number of steps, not of values: 0 is continuous, 1 a switch, and a list of five entries
    // has 4.
    int32 stepCount;
    // Falls at 4 + 3 * 256 + 4 = 776, already a multiple of 8, so no padding comes before it.
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
};

// Bits again, so one restartComponent call can report several changes: values and latency together
// are 4 | 8 = 12.
enum RestartFlags : int32 {
    kReloadComponent = 1 << 0,
    kIoChanged = 1 << 1,
    kParamValuesChanged = 1 << 2,
    kLatencyChanged = 1 << 3,
    kParamTitlesChanged = 1 << 4,
};

class IComponentHandler : public FUnknown {
public:
    virtual tresult SONIVEX_VST3_API beginEdit(ParamID id) = 0;
    // Belongs between beginEdit and endEdit for the same id, so the host can take a whole drag as
    // one gesture.
    virtual tresult SONIVEX_VST3_API performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult SONIVEX_VST3_API endEdit(ParamID id) = 0;
    virtual tresult SONIVEX_VST3_API restartComponent(int32 flags) = 0;
};

class IPlugView;

class IEditController : public IPluginBase {
public:
    // Receives what the component saved, whereas setState and getState below carry the
    // controller's own data.
    virtual tresult SONIVEX_VST3_API setComponentState(IBStream* state) = 0;
    virtual tresult SONIVEX_VST3_API setState(IBStream* state) = 0;
    virtual tresult SONIVEX_VST3_API getState(IBStream* state) = 0;
    virtual int32 SONIVEX_VST3_API getParameterCount() = 0;
    // Takes a position from 0 to getParameterCount() - 1, while the methods after it take a
    // ParamID.
    virtual tresult SONIVEX_VST3_API getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
    virtual tresult SONIVEX_VST3_API getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                                           String128 string) = 0;
    virtual tresult SONIVEX_VST3_API getParamValueByString(ParamID id, TChar* string,
                                                           ParamValue& valueNormalized) = 0;
    // Normalized values run from 0 to 1. This and the next method must undo each other, or a value
    // drifts when it is converted there and back.
    virtual ParamValue SONIVEX_VST3_API normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue SONIVEX_VST3_API plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue SONIVEX_VST3_API getParamNormalized(ParamID id) = 0;
    virtual tresult SONIVEX_VST3_API setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult SONIVEX_VST3_API setComponentHandler(IComponentHandler* handler) = 0;
    // The host owns the reference it gets. A ViewBase starts its count at 1 for this, so the
    // creator must not add another.
    virtual IPlugView* SONIVEX_VST3_API createView(FIDString name) = 0;
};

// --- Units and the program list --------------------------------------------

inline constexpr UnitID kRootUnitId = 0;
// Has to be negative because 0 is already the root unit's id.
inline constexpr UnitID kNoParentUnitId = -1;
inline constexpr ProgramListID kNoProgramListId = -1;

struct UnitInfo {
    UnitID id;
    UnitID parentUnitId;
    String128 name;
    // Must match the id in ProgramListInfo, or be kNoProgramListId for a unit without programs.
    ProgramListID programListId;
};

struct ProgramListInfo {
    ProgramListID id;
    String128 name;
    int32 programCount;
};

class IUnitInfo : public FUnknown {
public:
    virtual int32 SONIVEX_VST3_API getUnitCount() = 0;
    virtual tresult SONIVEX_VST3_API getUnitInfo(int32 unitIndex, UnitInfo& info) = 0;
    virtual int32 SONIVEX_VST3_API getProgramListCount() = 0;
    // Lists are enumerated by position here, but the methods below want the list's id;
    // kPresetListId is 1 even for a list at index 0.
    virtual tresult SONIVEX_VST3_API getProgramListInfo(int32 listIndex, ProgramListInfo& info) = 0;
    virtual tresult SONIVEX_VST3_API getProgramName(ProgramListID listId, int32 programIndex, String128 name) = 0;
    virtual tresult SONIVEX_VST3_API getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId,
                                                    String128 attributeValue) = 0;
    virtual tresult SONIVEX_VST3_API hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0;
    virtual tresult SONIVEX_VST3_API getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                                         String128 name) = 0;
    virtual UnitID SONIVEX_VST3_API getSelectedUnit() = 0;
    virtual tresult SONIVEX_VST3_API selectUnit(UnitID unitId) = 0;
    virtual tresult SONIVEX_VST3_API getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                                  UnitID& unitId) = 0;
    virtual tresult SONIVEX_VST3_API setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0;
};

// --- The editor ------------------------------------------------------------

struct ViewRect {
    int32 left;
    int32 top;
    // An edge and not a width: the width is right - left. ViewBase at scale 2 reports 0, 0, 600,
    // 312.
    int32 right;
    int32 bottom;
};

// Compare the host's type string by its characters; its address comes from another module and will
// not equal this one.
inline constexpr const char* kPlatformTypeHWND = "HWND";
inline constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";

// Declared ahead because IPlugView and IPlugFrame name each other.
class IPlugFrame;

class IPlugView : public FUnknown {
public:
    virtual tresult SONIVEX_VST3_API isPlatformTypeSupported(FIDString type) = 0;
    // The parent is a native window handle passed as a pointer, and type says which kind it is.
    virtual tresult SONIVEX_VST3_API attached(void* parent, FIDString type) = 0;
    virtual tresult SONIVEX_VST3_API removed() = 0;
    virtual tresult SONIVEX_VST3_API onWheel(float distance) = 0;
    virtual tresult SONIVEX_VST3_API onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult SONIVEX_VST3_API onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult SONIVEX_VST3_API getSize(ViewRect* size) = 0;
    virtual tresult SONIVEX_VST3_API onSize(ViewRect* newSize) = 0;
    virtual tresult SONIVEX_VST3_API onFocus(TBool state) = 0;
    virtual tresult SONIVEX_VST3_API setFrame(IPlugFrame* frame) = 0;
    virtual tresult SONIVEX_VST3_API canResize() = 0;
    // Corrects the rectangle in place. In ViewBase a request at left 10, top 20 comes back at
    // scale 1 with right 310 and bottom 176, whatever size was asked.
    virtual tresult SONIVEX_VST3_API checkSizeConstraint(ViewRect* rect) = 0;
};

class IPlugFrame : public FUnknown {
public:
    // The host may call the view's onSize before this returns, so the view's state should be
    // settled before the call.
    virtual tresult SONIVEX_VST3_API resizeView(IPlugView* view, ViewRect* newSize) = 0;
};

class IPlugViewContentScaleSupport : public FUnknown {
public:
    virtual tresult SONIVEX_VST3_API setContentScaleFactor(ScaleFactor factor) = 0;
};

// Linux: the host's event loop, which the editor's window and timer join.
class IEventHandler : public FUnknown {
public:
    virtual void SONIVEX_VST3_API onFDIsSet(FileDescriptor fd) = 0;
};

class ITimerHandler : public FUnknown {
public:
    virtual void SONIVEX_VST3_API onTimer() = 0;
};

class IRunLoop : public FUnknown {
public:
    virtual tresult SONIVEX_VST3_API registerEventHandler(IEventHandler* handler, FileDescriptor fd) = 0;
    // Takes the handler alone, without the descriptor. Unregister before the handler is destroyed,
    // or the loop would call into freed memory.
    virtual tresult SONIVEX_VST3_API unregisterEventHandler(IEventHandler* handler) = 0;
    virtual tresult SONIVEX_VST3_API registerTimer(ITimerHandler* handler, TimerInterval milliseconds) = 0;
    virtual tresult SONIVEX_VST3_API unregisterTimer(ITimerHandler* handler) = 0;
};

// The layouts hosts and plug-ins share, on every target this builds for
// (x86_64 Linux, x86_64 and i686 Windows: doubles and 64-bit words aligned
// to 8 in records on all three).
static_assert(sizeof(PFactoryInfo) == 452);
static_assert(sizeof(PClassInfo) == 116);
static_assert(sizeof(PClassInfo2) == 440);
static_assert(sizeof(PClassInfoW) == 696);
static_assert(sizeof(BusInfo) == 276);
static_assert(offsetof(BusInfo, busType) == 268);
static_assert(sizeof(RoutingInfo) == 12);
static_assert(sizeof(ProcessSetup) == 24);
static_assert(offsetof(ProcessSetup, sampleRate) == 16);
static_assert(offsetof(AudioBusBuffers, silenceFlags) == 8);
// With 32-bit pointers the fields end at 20, but the 8-byte alignment rounds the record up to 24,
// the same as on 64-bit, so arrays of buses step equally.
static_assert(sizeof(AudioBusBuffers) == 24);
// Five int32 fields end at 20; 8-byte pointers need 24, hence the extra 4.
static_assert(offsetof(ProcessData, inputs) == 20 + (sizeof(void*) == 8 ? 4 : 0));
// Seven pointers follow, giving 24 + 56 = 80 bytes on 64-bit and 20 + 28 = 48 on 32-bit.
static_assert(sizeof(ProcessData) == 20 + (sizeof(void*) == 8 ? 4 : 0) + 7 * sizeof(void*));
static_assert(sizeof(ParameterInfo) == 792);
static_assert(sizeof(UnitInfo) == 268);
static_assert(sizeof(ProgramListInfo) == 264);
static_assert(sizeof(ViewRect) == 16);

}  // namespace sonivex::vst3

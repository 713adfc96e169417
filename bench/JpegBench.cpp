// Our encoders take the bottom-up BGR rows as the save path does, a new encoder per image; our
// decoders decode our streams as the load path does. libjpeg-turbo encodes the same rows as BGR
// (4:2:0, Huffman tables not optimised) and decodes our JPEG stream, so both sides read the
// same bytes. Ratios are speed ratios, own / libjpeg-turbo, taken round by round: above 1 means
// ours is faster.
#include <memory>

#include "ChildMeasure.h"
#include "CodecAdapters.h"
#include "Drivers.h"

namespace bench {

namespace {

struct Stage {
  const char* name;
  std::vector<std::string> codecs;
};

// These strings must match the codec names StagePaths passes to add. BenchJpeg looks paths up by
// text, so a misspelt name finds nothing and its ratio is silently left out.
const char* const kOthers[] = {"libjpeg_islow", "libjpeg_ifast", "turbojpeg_islow", "turbojpeg_fast"};

// The pairs that do the same work, or say where they do not.
struct NamedPair {
  const char* stage;
  const char* own;
  const char* other;
  const char* note;
};
const NamedPair kLikeForLike[] = {
    {"decode", "own_jpeg", "turbojpeg_fast",
     "like for like: fast integer inverse DCT and plain (replicating) upsampling on both sides"},
    {"encode", "own_jpeg", "libjpeg_ifast",
     "not the same work: ours decimates chroma (takes one sample of four) where libjpeg averages four"},
};

// Holds the picture by reference and owns the two streams. The decode paths keep pointers to those
// streams, so the object has to outlive every path built from it.
struct Inputs {
  const tools::Picture24& picture;
  int quality;
  std::vector<std::uint8_t> jpeg, jpp;
};

// The paths of one stage, each with its own output area.
std::vector<PathSpec> StagePaths(const std::string& stage, bool fresh, const Inputs& in,
                                 std::vector<std::unique_ptr<COutputArea>>& areas, CTurbo& turbo) {
  const tools::Picture24& p = in.picture;
  const int q = in.quality;
  const bool encode = stage == "encode";
  // A decoder fills exactly the picture's rows, while an encoder's length is unknown beforehand
  // and needs the larger bound from EncodeCapacity.
  const std::size_t size = encode ? EncodeCapacity(p) : p.rows.size();
  std::vector<PathSpec> paths;
  // Binds one codec call to a new output area. The lambdas keep the raw area pointer, which stays
  // valid when the vector grows because only the unique_ptr moves. The caller must keep areas
  // alive until the paths have run.
  const auto add = [&](const std::string& codec, bool own, auto work) {
    areas.push_back(std::make_unique<COutputArea>(size, fresh, own, !encode));
    COutputArea* area = areas.back().get();
    // Take is called inside the work step, not in Prepare, so what it costs counts as part of the
    // codec's run.
    paths.push_back({codec, [area] { area->Prepare(); }, [area, work] { return work(area->Take(), area->size()); },
                     [area] { area->Release(); }});
  };
  if (encode) {
    // The quality is copied because it is a local here. The picture is captured through a
    // reference to the caller's object, so it remains valid after this function returns.
    add("own_jpeg", true, [&p, q](std::uint8_t* o, std::size_t n) { return OwnJpegEncode(p, q, o, n); });
    add("own_jpp", true, [&p, q](std::uint8_t* o, std::size_t n) { return OwnJppEncode(p, q, o, n); });
    add("libjpeg_islow", false, [&p, q](std::uint8_t* o, std::size_t n) { return LibjpegEncode(p, q, false, o, n); });
    add("libjpeg_ifast", false, [&p, q](std::uint8_t* o, std::size_t n) { return LibjpegEncode(p, q, true, o, n); });
    // Both TurboJPEG paths share the caller's CTurbo by reference, so it too must outlive the
    // paths.
    add("turbojpeg_islow", false,
        [&p, q, &turbo](std::uint8_t* o, std::size_t n) { return turbo.Encode(p, q, false, o, n); });
    add("turbojpeg_fast", false,
        [&p, q, &turbo](std::uint8_t* o, std::size_t n) { return turbo.Encode(p, q, true, o, n); });
  } else {
    const auto* jpeg = &in.jpeg;
    const auto* jpp = &in.jpp;
    add("own_jpeg", true, [jpeg](std::uint8_t* o, std::size_t n) { return OwnJpegDecode(*jpeg, o, n); });
    add("own_jpp", true, [jpp](std::uint8_t* o, std::size_t n) { return OwnJppDecode(*jpp, o, n); });
    add("libjpeg_islow", false, [jpeg, &p](std::uint8_t* o, std::size_t) { return LibjpegDecode(*jpeg, false, p, o); });
    add("libjpeg_ifast", false, [jpeg, &p](std::uint8_t* o, std::size_t) { return LibjpegDecode(*jpeg, true, p, o); });
    add("turbojpeg_islow", false,
        [jpeg, &p, &turbo](std::uint8_t* o, std::size_t) { return turbo.Decode(*jpeg, false, p, o); });
    add("turbojpeg_fast", false,
        [jpeg, &p, &turbo](std::uint8_t* o, std::size_t) { return turbo.Decode(*jpeg, true, p, o); });
  }
  return paths;
}

}  // namespace

void BenchJpeg(CFigures& figures, const NamedPicture& named, int quality, const BenchOptions& options) {
  const tools::Picture24& p = named.picture;
  // The cast comes before the multiplication, so the product is formed in double and cannot
  // overflow int.
  const double megapixels = static_cast<double>(p.width) * p.height / 1e6;
  const std::string prefix = named.name + ".q" + std::to_string(quality) + ".";
  // The streams every decoder reads, made once in the parent.
  Inputs in{p, quality, OwnJpegStream(p, quality), OwnJppStream(p, quality)};
  // An empty stream means the encoder failed. Without both streams the decode stage has no input,
  // so the whole picture is given up at this quality, encode rows included.
  if (in.jpeg.empty() || in.jpp.empty()) {
    figures.Text(prefix + "error", "own encoders failed");
    return;
  }
  for (const char* stage : {"encode", "decode"}) {
    for (const bool fresh : {false, true}) {
      const std::string key = prefix + stage + (fresh ? ".fresh." : ".warm.");
      // Declared before paths, as turbo is, so both are destroyed after the lambdas that point
      // into them.
      std::vector<std::unique_ptr<COutputArea>> areas;
      CTurbo turbo;
      const std::vector<PathSpec> paths = StagePaths(stage, fresh, in, areas, turbo);
      const std::vector<PathTimes> times = MeasureInterleaved(paths, options.runs);
      for (size_t i = 0; i < paths.size(); ++i) {
        const std::string name = key + paths[i].name;
        // A failed path gets only an error row. The others are still reported, and timesOf hides
        // the failed one from the ratios below.
        if (!times[i].ok) {
          figures.Text(name + ".error", "failed");
          continue;
        }
        const Spread ms = Summarise(Scaled(times[i].seconds, 1e3));
        // Median milliseconds become seconds first: 4240 x 2832 is 12.00768 megapixels, and at 50
        // ms that gives 240.15 MP/s.
        figures.Number(name + ".mpps", megapixels / (ms.median / 1e3));
        figures.Spreads(name + ".ms", ms, 2);
        figures.Number(name + ".peak_kib", static_cast<double>(times[i].peakKiB), 0);
        if (std::string(stage) == "encode") figures.Number(name + ".bytes", static_cast<double>(times[i].bytes), 0);
      }
      // Returns a pointer into times, or nullptr when the codec is absent or failed, so callers
      // test it before use.
      const auto timesOf = [&](const std::string& codec) -> const PathTimes* {
        for (size_t i = 0; i < paths.size(); ++i) {
          if (paths[i].name == codec && times[i].ok) return &times[i];
        }
        return nullptr;
      };
      // The own_jpp decode ratios compare different streams: ours reads JPP while the others read
      // the JPEG of the same picture.
      for (const char* own : {"own_jpeg", "own_jpp"}) {
        for (const char* other : kOthers) {
          const PathTimes* a = timesOf(own);
          const PathTimes* b = timesOf(other);
          if (!a || !b) continue;
          // Speed ratio of one round: their time over ours.
          figures.Spreads(key + "ratio." + own + "_vs_" + other, Summarise(RoundRatios(b->seconds, a->seconds)), 3);
        }
      }
      for (const NamedPair& pair : kLikeForLike) {
        // Converting one side to std::string compares the text. Two plain char pointers would
        // compare addresses.
        if (pair.stage != std::string(stage)) continue;
        const PathTimes* a = timesOf(pair.own);
        const PathTimes* b = timesOf(pair.other);
        if (!a || !b) continue;
        const std::string name = key + "pair." + pair.own + "_vs_" + pair.other;
        figures.Text(name + ".note", pair.note);
        // Their seconds go first: 30 ms against our 20 ms in one round gives 1.5. Swapping the
        // arguments would invert the meaning.
        figures.Spreads(name, Summarise(RoundRatios(b->seconds, a->seconds)), 3);
      }
    }
  }
}

}  // namespace bench

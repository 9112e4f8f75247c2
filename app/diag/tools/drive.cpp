// qm_drive DIR JSON [--png out.png]: sends one command to a running program's
// command folder, waits for its reply, prints result.json and, with --png,
// saves the window picture as PNG (for looking at a run under Xvfb). With
// JSON {"act":"shot","op":"presenter"} the picture is the presenter window's.
#include <qm/fixtures/driver_harness.hpp>

#include <QImage>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3 && !(argc == 5 && std::string(argv[3]) == "--png")) {
        std::fprintf(stderr, "usage: %s DIR JSON [--png out.png]\n", argv[0]);
        return 2;
    }
    const auto reply = qm::fixtures::drive_once(argv[1], argv[2]);
    if (!reply) {
        std::fprintf(stderr, "qm_drive: no reply in %s\n", argv[1]);
        return 1;
    }
    std::fwrite(reply->text.data(), 1, reply->text.size(), stdout);
    std::fputc('\n', stdout);
    if (argc == 5) {
        // The picture carries no size: take the record's logical size and scale
        // it to the pixel count (the window's device pixel ratio).
        const auto& r = reply->record;
        const auto sent = nlohmann::json::parse(argv[2], nullptr, false);
        const bool presenter = sent.is_object() && sent.value("act", "") == "shot" &&
                               sent.value("op", "") == "presenter" && r.contains("presenter") &&
                               r["presenter"].value("open", false);
        const auto& sized = presenter ? r["presenter"] : r;
        const double w = sized.value("width", 0.0), h = sized.value("height", 0.0);
        const size_t pixels = reply->frame.size() / 4;
        if (w <= 0 || h <= 0 || pixels == 0) {
            std::fprintf(stderr, "qm_drive: no picture\n");
            return 1;
        }
        const double scale = std::sqrt(static_cast<double>(pixels) / (w * h));
        const int pw = static_cast<int>(std::lround(w * scale));
        const int ph = pw > 0 ? static_cast<int>(pixels / static_cast<size_t>(pw)) : 0;
        if (pw <= 0 || static_cast<size_t>(pw) * static_cast<size_t>(ph) != pixels) {
            std::fprintf(stderr, "qm_drive: picture size does not match the window\n");
            return 1;
        }
        const QImage image(reinterpret_cast<const uchar*>(reply->frame.data()), pw, ph, pw * 4,
                           QImage::Format_RGBA8888);
        if (!image.save(QString::fromLocal8Bit(argv[4]), "PNG")) {
            std::fprintf(stderr, "qm_drive: cannot write %s\n", argv[4]);
            return 1;
        }
    }
    return 0;
}

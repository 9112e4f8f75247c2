/*
 * Builds one small project by hand and holds the JSON text expected for it, so code that writes or
 * reads projects can be checked against fixed bytes. The record is built from the project and both
 * texts spell out its values, so a value changed in one place must be changed in the others too. A
 * separate helper gives tests that touch the disk a folder of their own.
 */
#pragma once
// Shared fixtures of the core tests: the reference project and its two written forms.
#include "qm/core/model.hpp"
#include "qm/core/project_json.hpp"

#include <filesystem>
#include <string>
#include <unistd.h>

namespace qm::core::testing {

// One slide with page 0 of a two-page source placed on it and one pen stroke.
inline Project example_project() {
    Project p;
    // Ids are assigned by hand here, so the counter is too. It equals the mark's id, the highest
    // in use, and both texts carry it as "next-id".
    p.next_id = 3;
    Slide s;
    PlacedPage page;
    page.id = 1;
    page.page = 0;
    page.x = 10;
    page.y = 12.5f;
    page.w = 50;
    page.aspect = 0.75f;
    page.z = 1;
    s.items.push_back(page);
    Mark m;
    m.id = 3;
    m.kind = ToolKind::Pen;
    m.pts = {{20, 30}, {25.5f, 31.25f}};
    m.color = {1, 0, 0};
    m.width = 4;
    m.opacity = 1;
    m.fill = false;
    m.fill_color = {1, 1, 1};
    // Unlike 12.5, 0.75 or 31.25, this value has no exact binary form; the texts still expect the
    // short 0.2, not a longer expansion of the float.
    m.radius = 0.2f;
    m.font_size = 24;
    s.marks.push_back(m);
    p.slides.push_back(s);
    return p;
}

inline ProjectIo example_record() {
    // The two aspects stand for the two source pages, though just page 0 is placed. The last
    // argument ends up as "source-name"; "pdf-file" is not passed in here.
    return build_project_record(example_project(), 1920, 1080, "slide", false, {0.75f, 1.414f}, "lecture.pdf");
}

// A fresh folder under the test's TMPDIR, removed at the end of the test.
struct TempDir {
    std::filesystem::path path;
    // The process id keeps parallel test processes apart and the static counter keeps folders
    // within one process apart: the third folder of process 412 is core-test-412-2. Leftovers
    // under a reused process id are cleared first.
    TempDir() {
        static int n = 0;
        const char* base = std::getenv("TMPDIR");
        path = std::filesystem::path(base ? base : "/tmp") /
               ("core-test-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempDir() {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// Keys stand in writing order, not sorted. Fields the fixture leaves unset, such as crop, dash and
// text, appear with their defaults, so a changed default breaks this text.
inline constexpr const char* golden_record_form = R"JSON({
  "version": 1,
  "app": "Quillmere",
  "res-w": 1920,
  "res-h": 1080,
  "transition": "slide",
  "ken-burns": false,
  "pdf-file": "source.pdf",
  "source-name": "lecture.pdf",
  "page-aspects": [
    0.75,
    1.414
  ],
  "next-id": 3,
  "slides": [
    {
      "items": [
        {
          "id": 1,
          "page": 0,
          "x": 10.0,
          "y": 12.5,
          "w": 50.0,
          "aspect": 0.75,
          "crop": {
            "left": 0.0,
            "right": 0.0,
            "top": 0.0,
            "bottom": 0.0
          },
          "z": 1
        }
      ],
      "marks": [
        {
          "id": 3,
          "kind": "Pen",
          "pts": [
            [
              20.0,
              30.0
            ],
            [
              25.5,
              31.25
            ]
          ],
          "color": [
            1.0,
            0.0,
            0.0
          ],
          "width": 4.0,
          "opacity": 1.0,
          "fill": false,
          "fill_color": [
            1.0,
            1.0,
            1.0
          ],
          "dash": 0,
          "arrows": 0,
          "radius": 0.2,
          "font_size": 24.0,
          "bold": false,
          "text": ""
        }
      ]
    }
  ]
})JSON";

// The same values with keys sorted at each level, plus "page-labels", which the other form lacks.
// Neither text ends in a newline.
inline constexpr const char* golden_sorted_form = R"JSON({
  "app": "Quillmere",
  "ken-burns": false,
  "next-id": 3,
  "page-aspects": [
    0.75,
    1.414
  ],
  "page-labels": [
    [
      "lecture.pdf",
      2
    ]
  ],
  "pdf-file": "source.pdf",
  "res-h": 1080,
  "res-w": 1920,
  "slides": [
    {
      "items": [
        {
          "aspect": 0.75,
          "crop": {
            "bottom": 0.0,
            "left": 0.0,
            "right": 0.0,
            "top": 0.0
          },
          "id": 1,
          "page": 0,
          "w": 50.0,
          "x": 10.0,
          "y": 12.5,
          "z": 1
        }
      ],
      "marks": [
        {
          "arrows": 0,
          "bold": false,
          "color": [
            1.0,
            0.0,
            0.0
          ],
          "dash": 0,
          "fill": false,
          "fill_color": [
            1.0,
            1.0,
            1.0
          ],
          "font_size": 24.0,
          "id": 3,
          "kind": "Pen",
          "opacity": 1.0,
          "pts": [
            [
              20.0,
              30.0
            ],
            [
              25.5,
              31.25
            ]
          ],
          "radius": 0.2,
          "text": "",
          "width": 4.0
        }
      ]
    }
  ],
  "source-name": "lecture.pdf",
  "transition": "slide",
  "version": 1
})JSON";

} // namespace qm::core::testing

#pragma once
// The sample jobs of samples/jobs/<program>: their files written by the generators in
// tests/support/samples and compared with the shipped ones by the programs' tests.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/part_model_fixtures.h"

namespace testkit {

// Files by their path below the job's folder ("zone/...", "tmp/...").
using SampleFiles = std::map<std::string, std::string>;

// The zone files of a part of one entity (10): the catalogue, its view list holding the
// corners of box, and a polyline base of one row of the faces.
void add_one_entity_part(SampleFiles& files, const Box6& box, const std::vector<BaseFacet>& faces);

// Writes every file below root, making the folders; false with the file that could not be
// written in failed.
bool write_sample_job(const std::filesystem::path& root, const SampleFiles& files, std::filesystem::path& failed);

// The shipped job of a program in the repository's samples/jobs.
std::filesystem::path shipped_sample_job(const std::string& program);

// The names of the files whose shipped copy below root is missing or holds other bytes.
std::vector<std::string> files_differing_from(const std::filesystem::path& root, const SampleFiles& files);

}  // namespace testkit

#pragma once
// JSON documents between the console's code and Python objects.

#include <pybind11/pybind11.h>

#include <vector>

#include "cli/CliSupport.h"

namespace kavra::python {

// A dict of the sample-description form as JSON: dicts, lists, tuples, numbers, strings, None,
// numpy arrays and scalars. Anything else, or nesting deeper than any description, is a ValueError.
cli::json JsonFromPython(const pybind11::handle& value);

// JSON as Python objects. With `numpyArrays`, an array of numbers becomes a 1-D numpy array and
// an array of equally long arrays of numbers a 2-D one (int64 when every number is an integer,
// float64 otherwise); without, lists.
pybind11::object PythonFromJson(const cli::ojson& value, bool numpyArrays);

// The results of many paths, each as `kavra forward` words them, as one dict of the same shape in
// which every number or switch is an array over the paths. Strings are taken from the first path;
// arrays of numbers (per-path distributions) are left out. A value a path lacks is NaN.
pybind11::object StackResults(const std::vector<cli::ojson>& results);

}  // namespace kavra::python

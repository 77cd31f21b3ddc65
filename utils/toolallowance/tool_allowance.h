#pragma once
// The tool allowance: the driving application leaves an allowance in $TMP/surep.tmp; it is
// taken off the tool radius (parameter 4), or off the corner radius (parameter 3) for a tool
// given by its corner radius only, of the current operation's $TMP/outil.par, and the file is
// consumed. The parameter file is replaced only by a complete new one, and the allowance file
// is deleted only once the new parameters are in place, so a failure leaves both as they were.

namespace toolallowance {

// The program; returns its exit status: 0 when done or when there is no allowance, 1 with a
// message when the allowance is not a finite number, the parameter file cannot be read or
// written or the allowance file cannot be deleted. An allowance file without a readable value
// is a file error of the platform (status 1).
int modifpar();

}  // namespace toolallowance

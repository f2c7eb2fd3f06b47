function progressLine(show, label, k, n)
% PROGRESSLINE  "label k/n", rewritten in place on a terminal.
%   progressLine(show, label, k, n) prints nothing when show is false. On a
%   terminal the line is rewritten at every call and closed when k == n;
%   into a file or a pipe only the closing line is written, so that logs
%   stay short. tavrinCore prints its progress lines in the same form.
persistent onTerminal
if ~show
  return;
end
if isempty(onTerminal)
  % Octave's system() without captured output gives the child our stdout.
  onTerminal = exist('OCTAVE_VERSION', 'builtin') && system('test -t 1', false) == 0;
end
if onTerminal
  fprintf('\r%s %d/%d', label, k, n);
  if k == n
    fprintf('\n');
  end
  fflush(stdout);   % Octave buffers its output; only Octave gets here
elseif k == n
  fprintf('%s %d/%d\n', label, k, n);
end
end

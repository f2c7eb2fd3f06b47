function timingLine(show, timing)
% TIMINGLINE  Prints "Timing: read 0.35 s, filter 0.32 s, ..." from the
%   fields of the struct timing (seconds), in their order, when show is true.
if ~show
  return;
end
names = fieldnames(timing);
parts = cell(1, numel(names));
for k = 1:numel(names)
  parts{k} = sprintf('%s %.2f s', names{k}, timing.(names{k}));
end
fprintf('Timing: %s\n', strjoin(parts, ', '));
end

function test_memory_bound()
% The work memory of a call stays in proportion to its arguments, whatever
% the scalars say: 100 orientations and a shift limit of 2^20 on 1-by-1
% maps (about 80 KB of arguments) once needed 1.7 GB. The peak resident
% size (VmHWM) is reset before the call where the kernel allows it, so that
% the peak measured is the call's own.
numOrient = 100;
factors = cell(numOrient, numOrient);
for k = 1:numel(factors)
  factors{k} = 1 + zeros(1);
end
maps = cell(1, numOrient);
symbols = cell(1, numOrient);
for o = 1:numOrient
  maps{o} = 1 + zeros(1);
  symbols{o} = 1 + zeros(1);
end
args = {1, numOrient, maps, factors, 0, 1, 1, zeros(1, 1), zeros(1, 1), zeros(1, 1), zeros(1, 1), ...
        symbols, zeros(1, 1), {zeros(1, 1)}, 2^20, 0, 1, 1, {zeros(1, 1)}, 6, zeros(1, 1), zeros(1, 1), ...
        1, 0.1, 5, 1};
resetPeak();
before = statusKiB('VmRSS');
evalc('Tavrin1(args{:})');
growth = statusKiB('VmHWM') - before;
assert(growth < 256 * 1024, 'the call grew the peak resident size by %d KiB', growth);
end

function resetPeak()
% Writing 5 to clear_refs resets VmHWM to the current resident size.
fid = fopen('/proc/self/clear_refs', 'w');
if fid >= 0
  fprintf(fid, '5');
  fclose(fid);
end
end

function kib = statusKiB(field)
text = fileread('/proc/self/status');
value = regexp(text, [field ':\s*(\d+) kB'], 'tokens', 'once');
assert(~isempty(value), 'no %s in /proc/self/status', field);
kib = str2double(value{1});
end

function run_all(mexDir)
% Runs every test_*.m beside this file with mexDir (where Tavrin1 is built)
% on the path; prints one line per test and a closing count, and exits with
% a non-zero status when any test fails.
here = fileparts(mfilename('fullpath'));
addpath(here);
addpath(mexDir);
files = dir(fullfile(here, 'test_*.m'));
passed = 0;
failed = 0;
for k = 1:numel(files)
  name = files(k).name(1:end-2);
  try
    feval(name);
    passed = passed + 1;
    fprintf('PASS %s\n', name);
  catch err
    failed = failed + 1;
    fprintf('FAIL %s: %s\n', name, err.message);
    for s = 1:numel(err.stack)
      fprintf('    at %s line %d\n', err.stack(s).name, err.stack(s).line);
    end
  end
end
fprintf('%d passed, %d failed\n', passed, failed);
if failed > 0
  exit(1);
end
end

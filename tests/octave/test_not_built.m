function test_not_built
% Before the build, Tavrin1 (its help file) and learnTemplate, before any
% filtering, raise Tavrin1:notBuilt saying how to build; once the command
% is built beside the help file, the command answers, not the file.
folder = tempname();
mkdir(folder);
here = fileparts(which('learnTemplate'));
built = which('Tavrin1');
copyfile(fullfile(here, 'Tavrin1.m'), folder);
% The copied help file comes first on the path, ahead of the built command.
addpath(folder);
cleanup = onCleanup(@() leave(folder));
clear('Tavrin1');
rehash();
calls = {@() Tavrin1(), @() learnTemplate({ones(40)}, 'imageSize', [40 40], 'verbose', false)};
for k = 1:numel(calls)
  try
    calls{k}();
    err = struct('identifier', '', 'message', '');
  catch err
  end
  assert(strcmp(err.identifier, 'Tavrin1:notBuilt') && ~isempty(strfind(err.message, 'make')), ...
         'call %d before the build: ''%s'': %s', k, err.identifier, err.message);
end
copyfile(built, folder);
clear('Tavrin1');
rehash();
try
  Tavrin1();
  caught = '';
catch err
  caught = err.identifier;
end
assert(strcmp(caught, 'Tavrin1:nrhs'), 'beside its help file the command gives ''%s''', caught);
end

function leave(folder)
rmpath(folder);
clear('Tavrin1');
rmdir(folder, 's');
rehash();
end

function test_not_built
% Before the build, Tavrin1 and tavrinCore (their help files) and
% learnTemplate, before any image is read, raise Tavrin1:notBuilt saying
% how to build; once the commands are built beside the help files, the
% commands answer, not the files.
folder = tempname();
mkdir(folder);
here = fileparts(which('learnTemplate'));
commands = {'Tavrin1', 'tavrinCore'};
built = cellfun(@which, commands, 'UniformOutput', false);
for c = 1:numel(commands)
  copyfile(fullfile(here, [commands{c} '.m']), folder);
end
% The copied help files come first on the path, ahead of the built commands.
addpath(folder);
cleanup = onCleanup(@() leave(folder, commands));
clear(commands{:});
rehash();
calls = {@() Tavrin1(), @() tavrinCore('options'), ...
         @() learnTemplate({ones(40)}, 'imageSize', [40 40], 'verbose', false)};
for k = 1:numel(calls)
  try
    calls{k}();
    err = struct('identifier', '', 'message', '');
  catch err
  end
  assert(strcmp(err.identifier, 'Tavrin1:notBuilt') && ~isempty(strfind(err.message, 'make')), ...
         'call %d before the build: ''%s'': %s', k, err.identifier, err.message);
end
for c = 1:numel(commands)
  copyfile(built{c}, folder);
end
clear(commands{:});
rehash();
answers = {@() Tavrin1(), 'Tavrin1:nrhs'; @() tavrinCore(), 'tavrinCore:badCall'};
for k = 1:size(answers, 1)
  try
    answers{k, 1}();
    caught = '';
  catch err
    caught = err.identifier;
  end
  assert(strcmp(caught, answers{k, 2}), 'beside its help file the command gives ''%s''', caught);
end
end

function leave(folder, commands)
rmpath(folder);
clear(commands{:});
rmdir(folder, 's');
rehash();
end

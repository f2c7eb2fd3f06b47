function test_own_libraries
% The commands hold their own copies of the image, compression, FFT and
% font libraries, so that a host with other versions of them loaded (MATLAB)
% cannot bind them to those: their symbol tables ask for and offer none of
% those libraries' symbols (tests/modules/check_symbols.sh), and in an Octave
% with a stand-in for every function of those libraries preloaded, learning
% from PNG, JPEG and TIFF files and drawing the pictures never calls one.
root = fileparts(fileparts(fileparts(mfilename('fullpath'))));
commands = {which('Tavrin1'), which('tavrinCore')};
[status, text] = system(sprintf('sh "%s/tests/modules/check_symbols.sh" "%s" "%s"', root, commands{:}));
assert(status == 0, 'a command shares its libraries:\n%s', text);

folder = tempname();
mkdir(fullfile(folder, 'images'));
cleanup = onCleanup(@() rmdir(folder, 's'));
[x, y] = ndgrid(1:40, 1:44);
for format = {'png', 'jpg', 'tif'}
  image = uint8(255 * (1 - 0.7 * (abs(abs(x - 20) + abs(y - 22) - numel(format{1}) * 3) < 1.5)));
  imwrite(image, fullfile(folder, 'images', ['image.' format{1}]));
end
decoy = fullfile(folder, 'decoy.so');
[status, text] = system(sprintf('sh "%s/tests/modules/make_decoy.sh" "%s"', root, decoy));
assert(status == 0, 'the stand-in library was not built:\n%s', text);
run = sprintf(['addpath(''%s''); addpath(''%s''); ' ...
               'r = learnTemplate(''%s'', ''numElement'', 4, ''verbose'', false); ' ...
               'writeTemplatePictures(r, ''%s''); disp(''learned and drawn'')'], ...
              fullfile(root, 'matlab'), fileparts(commands{2}), fullfile(folder, 'images'), ...
              fullfile(folder, 'pictures'));
% Preloaded after what is already (the sanitizers' runtimes in their build).
[status, text] = system(sprintf('LD_PRELOAD="${LD_PRELOAD:+$LD_PRELOAD:}%s" "%s" --no-gui --eval "%s" 2>&1', ...
                                decoy, fullfile(OCTAVE_HOME(), 'bin', 'octave-cli'), run));
assert(status == 0 && ~isempty(strfind(text, 'learned and drawn')), ...
       'with the stand-ins preloaded the run failed (status %d):\n%s', status, text);
end
